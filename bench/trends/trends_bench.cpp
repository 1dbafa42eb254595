// What the trends history adds to the main window's one-second tick.
//
//   refresh_tick/0   View::refresh against the simulated Ze-DAD, no trends window
//   refresh_tick/8   the same with the trends window open, 8 series drawn,
//                    an hour of samples in the history, span "1 h"
//   trends_update/8  only what the trends add to a tick: one sample recorded
//                    and the 8 series re-drawn (no bus, less noise)
//   trends_paint/8   the chart painted once with those 8 series
//   store_add        one reading recorded into a full day's ring
// CPU time is this thread's (the simulator serves on its own thread, and
// waiting for the reply costs no CPU). The counter store_bytes is the
// memory the day's history of each build's block takes, whatever it holds.
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/view.h"
#include "gui/trends/trend_store.h"
#include "gui/trends/trends_window.h"
#include "procedures/register_lists.h"
#include "procedures/supervision.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int hour = 3600;

// The supervision values of second s: slow drifts, so that every pixel
// bucket has a low and a high.
std::vector<std::uint64_t> values_at(const std::vector<devices::Register*>& regs, int s) {
    std::vector<std::uint64_t> values(regs.size());
    for (std::size_t i = 0; i < regs.size(); ++i)
        values[i] = static_cast<std::uint64_t>(1000 + (s * 7 + static_cast<int>(i) * 13) % 500);
    return values;
}

void fill_hour(gui::TrendStore& store, const std::vector<devices::Register*>& regs, std::int64_t end_ms) {
    for (int s = 0; s < hour; ++s) store.add_values(end_ms - (hour - s) * 1000LL, values_at(regs, s));
}

void open_eight(gui::TrendsWindow& window) {
    window.span_box()->setCurrentText("1 h");
    for (std::size_t i = 0; i < 8 && i < static_cast<std::size_t>(window.series_list()->count()); ++i)
        window.choose(i, true);
}

void refresh_tick(benchmark::State& state) {
    const configs::Configuration& config = configs::zedad_customer_config();
    sim::Simulator sim({});
    sim.start();
    trov_modbus::Modbus link{std::nullopt, 19200, 0.1};
    auto device = configs::create_device(config, &link);
    gui::View view(link, *device, config, {}, QSize(1366, 768));
    view.set_tick_period(3600 * 1000);
    gui::set_port_hints({sim.slave_path()});
    gui::ComWidget& com = *view.com_widget();
    com.get_serial_list();
    com.choose_port(sim.slave_path());
    com.on_click_com_open();
    view.show();
    if (state.range(0) > 0) {
        const std::vector<devices::Register*> regs =
            procedures::build_object_list(config.supervision_reg_list, device->reg_list);
        fill_hour(view.trends(), regs, QDateTime::currentMSecsSinceEpoch() - 1000);
        view.on_click_trends();
        view.trends_window()->resize(1100, 600);
        open_eight(*view.trends_window());
        QApplication::processEvents();
    }
    for (auto _ : state) view.refresh();
    state.counters["samples"] = static_cast<double>(view.trends().size());
    sim.stop();
}
BENCHMARK(refresh_tick)->Arg(0)->Arg(8)->Iterations(100)->Unit(benchmark::kMicrosecond);

struct Bench {
    const configs::Configuration& config = configs::zedad_customer_config();
    trov_modbus::Modbus link{std::nullopt, 19200, 0.1};
    std::unique_ptr<devices::Device> device = configs::create_device(config, &link);
    std::vector<devices::Register*> regs = procedures::build_object_list(config.supervision_reg_list, device->reg_list);
    gui::TrendStore store{regs};
    std::int64_t now = 1797512709000;
    int second = hour;

    Bench() { fill_hour(store, regs, now); }
    void add() {
        store.add_values(now, values_at(regs, second++));
        now += 1000;
    }
};

void trends_update(benchmark::State& state) {
    Bench b;
    gui::TrendsWindow window(b.store);
    window.resize(1100, 600);
    window.show();
    open_eight(window);
    QApplication::processEvents();
    for (auto _ : state) {
        b.add();
        window.on_new_sample();
    }
}
BENCHMARK(trends_update)->Arg(8)->Unit(benchmark::kMicrosecond);

void trends_paint(benchmark::State& state) {
    Bench b;
    gui::TrendsWindow window(b.store);
    window.resize(1100, 600);
    window.show();
    open_eight(window);
    QApplication::processEvents();
    for (auto _ : state) window.chart_view()->viewport()->repaint();
}
BENCHMARK(trends_paint)->Arg(8)->Unit(benchmark::kMicrosecond);

void store_add(benchmark::State& state) {
    const configs::Configuration& config =
        state.range(0) == 0 ? configs::zedad_customer_config() : configs::rize2_factory_config();
    trov_modbus::Modbus link{std::nullopt, 19200, 0.1};
    auto device = configs::create_device(config, &link);
    const auto regs = procedures::build_object_list(config.supervision_reg_list, device->reg_list);
    const auto plan = procedures::plan_block(regs);
    const procedures::SupervisionReading reading = procedures::decode_supervision(
        regs, plan, std::vector<std::uint16_t>(static_cast<std::size_t>(plan.count), 1000), {device->kind()});
    gui::TrendStore store(regs);
    std::int64_t t = 0;
    // Full: every add from here on overwrites the oldest.
    while (store.size() < store.capacity()) store.add(t += 1000, reading);
    for (auto _ : state) benchmark::DoNotOptimize(store.add(t += 1000, reading));
    state.counters["series"] = static_cast<double>(store.series().size());
    state.counters["store_bytes"] = static_cast<double>(store.memory());
}
BENCHMARK(store_add)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
