// Measures the factory tools against the simulator, on a line paced like a
// real one (11 bits per byte at 19200 Bd):
//   factory_measure pacing [--points N]   flash to flash against the period
//   factory_measure viewer [--runs N]     counter read against 16 x the floor
//   factory_measure shots DIR             the three windows as PNG files
// Pacing takes the moment each FLASH request reaches the simulated device.
#include "configs/factory.h"
#include "devices/rize_device.h"
#include "devices/zedad_device.h"
#include "gui/tools/access_view.h"
#include "gui/tools/factory_windows.h"
#include "gui/tools/nvm_widget.h"
#include "gui/tools/seq_view.h"
#include "gui/tools/timer_clock.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/sweep.h"
#include "sim/simulator.h"
#include "trov_modbus/feedback.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The same key is given to the simulator and to the drivers, so UNLOCK and the sweeps are
// accepted.
constexpr std::uint16_t key = configs::FACTORY_KEY;

sim::Options line_options(const std::string& kind) {
    sim::Options o;
    o.kind = kind;
    o.factory_key = key;
    o.wire_timing = true;
    // The simulated HT starts in 20 ms.
    o.ht_start_time = std::chrono::milliseconds(20);
    return o;
}

// Polls READY up to 500 times at 5 ms, about 2.5 s, and simply returns if it never comes.
void wait_ready(devices::Device& device) {
    for (int i = 0; i < 500 && !device.get_flag("READY"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Runs the event loop until `done` holds.
void run_until(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Runs a power sweep and takes the moment each FLASH request reaches the simulator; each gap
// between two flashes is compared with the period the sweep asked for after the earlier point.
int pacing(int wanted) {
    std::mutex mutex;
    std::vector<Clock::time_point> flashes;
    std::string flash_prefix;
    sim::Options o = line_options("rize2");
    // The trace runs on the simulator's thread, hence the lock; while flash_prefix is empty, no
    // line counts as a flash.
    o.trace = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        if (!flash_prefix.empty() && line.rfind(flash_prefix, 0) == 0) flashes.push_back(Clock::now());
    };
    sim::Simulator simulator(o);
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.5);
    devices::rize_device::RiZE device(&link, 1, key);
    wait_ready(device);
    const devices::Cmd& flash = *std::find_if(device.cmd_list.begin(), device.cmd_list.end(),
                                              [](const devices::Cmd& c) { return c.name == "FLASH"; });
    {
        std::lock_guard lock(mutex);
        // The frame starts with slave 1, function 5 and the command's address, high byte first: an
        // address of 0x0123 gives the bytes 01 05 01 23.
        flash_prefix = "rx " + trov_modbus::hex_frame({1, 5, static_cast<std::uint8_t>(flash.address >> 8),
                                                       static_cast<std::uint8_t>(flash.address & 0xFF)});
    }

    gui::TimerClock clock;
    std::ostringstream out;
    procedures::Sweep sweep(device, key, clock, out);
    bool ended = false;
    // The point hook stops the sweep once `wanted` points are in; the end hook lets run_until
    // return.
    sweep.set_hooks({[&](const procedures::SweepPoint&) {
                         if (static_cast<int>(sweep.points().size()) >= wanted) sweep.stop();
                     },
                     [&](procedures::SweepEnd) { ended = true; }});
    // Short flash times in small steps: at 50 W the pauses run from the
    // minimum period to several hundred ms.
    procedures::SweepSettings s;
    s.start_ftime = 4;
    s.stop_ftime = 400;
    s.increment = 4;
    s.power = 50;
    s.max_energy = 20;
    if (!sweep.start(s)) return 1;
    run_until([&] { return ended; });

    const auto& points = sweep.points();
    std::vector<double> errors;
    // Held to the end, so no trace line can add a flash while the lists are read.
    std::lock_guard lock(mutex);
    const std::size_t n = std::min(points.size(), flashes.size());
    // Gap i runs from flash i-1 to flash i and is checked against the period for point i-1, so i
    // starts at 1.
    for (std::size_t i = 1; i < n; ++i) {
        const double measured = std::chrono::duration<double, std::milli>(flashes[i] - flashes[i - 1]).count();
        const long period = procedures::sweep_period(s, points[i - 1].energy);
        errors.push_back(measured - static_cast<double>(period));
    }
    std::printf("pacing: %zu points, %zu flashes seen\n", points.size(), flashes.size());
    if (errors.empty()) return 1;
    long shortest = 1L << 30, longest = 0;
    // Covers the same points, 0 to n-2, whose periods were checked above.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const long period = procedures::sweep_period(s, points[i].energy);
        shortest = std::min(shortest, period);
        longest = std::max(longest, period);
    }
    std::printf("pacing: periods from %ld to %ld ms\n", shortest, longest);
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this takes the upper of the two middle values.
    const double median = sorted[sorted.size() / 2];
    const double worst = std::max(std::abs(sorted.front()), std::abs(sorted.back()));
    // Rank with the index rounded down: with 100 errors, q = 0.1 gives index 9.
    const auto at = [&](double q) {
        return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    std::printf(
        "pacing: %zu intervals, error (measured - period) median %.2f ms, 10%% %.2f ms, 90%% %.2f ms, "
        "min %.2f ms, max %.2f ms, worst |error| %.2f ms\n",
        errors.size(), median, at(0.1), at(0.9), sorted.front(), sorted.back(), worst);
    return 0;
}

int viewer(int runs) {
    sim::Simulator simulator(line_options("zedad"));
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.5);
    devices::ZeDAD device(&link, simulator.address(), key);
    gui::NvmWidget panel(nullptr, device, "NVPM view", {}, {});
    // 16 requests: 8 bytes out, 5 + 128 bytes back, 11 bits each, plus the
    // two silent gaps of 3.5 characters that end the frames.
    const double char_ms = 11.0 * 1000.0 / 19200.0;
    // Per request: 8 characters out, 133 back, and 7 for the two 3.5-character gaps, so 148 x
    // 0.573 ms, about 84.8 ms, and 16 of them about 1357 ms.
    const double floor_ms = 16 * (8 + 133 + 7) * char_ms;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // Each on_click_read is timed on its own, from the start of the request to the panel's
        // return.
        QElapsedTimer t;
        t.start();
        panel.on_click_read();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "viewer: %d reads, median %.1f ms, best %.1f ms, worst %.1f ms; floor 16 x %.1f = %.1f ms (median %.2f x "
        "floor)\n",
        runs, times[times.size() / 2], times.front(), times.back(), floor_ms / 16, floor_ms,
        times[times.size() / 2] / floor_ms);
    return 0;
}

// Processes events before the grab so the widget is painted, and grabs its whole top-level window.
void shoot(QWidget* w, const QString& path) {
    w->show();
    QApplication::processEvents();
    w->window()->grab().save(path);
    std::printf("%s\n", path.toStdString().c_str());
}

int shots(const QString& dir) {
    {
        // Scoped so that the ZeDAD simulator, link and windows are gone before the Ri-ZE simulator
        // starts.
        sim::Simulator simulator(line_options("zedad"));
        simulator.start();
        trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.5);
        devices::ZeDAD device(&link, simulator.address(), key);
        try {
            // CORR_COUNTERS runs between UNLOCK and LOCK; if any step throws, only a line is
            // printed and the shots go on.
            device.execute_cmd("UNLOCK", key);
            device.execute_cmd("CORR_COUNTERS");  // the newest area's CRC broken: one red column
            device.execute_cmd("LOCK");
        } catch (const std::exception& e) {
            std::cerr << "CORR_COUNTERS: " << e.what() << "\n";
        }
        gui::NvmWidget* panel = gui::open_counter_viewer_window(nullptr, device, {}, {});
        panel->on_click_read();
        shoot(panel, dir + "/nvm_view.png");
        panel->window()->close();
        gui::AccessView access(nullptr, device, {});
        shoot(&access, dir + "/access_view.png");
    }
    sim::Simulator simulator(line_options("rize2"));
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.5);
    devices::rize_device::RiZE device(&link, 1, key);
    wait_ready(device);
    gui::SeqView view(nullptr, device, key, {});
    view.spin_box(gui::SeqView::start_ftime)->setValue(20);
    view.spin_box(gui::SeqView::stop_ftime)->setValue(1000);
    view.spin_box(gui::SeqView::increment)->setValue(40);
    view.spin_box(gui::SeqView::power)->setValue(50);
    view.spin_box(gui::SeqView::max_energy)->setValue(40);
    view.show();
    view.start();
    // Waits for 150 points, or for an earlier end of the sweep.
    run_until([&] { return view.sweep().points().size() >= 150 || !view.sweep().running(); });
    shoot(&view, dir + "/seq_view.png");
    view.stop();
    // Waits for the sweep to end before the view, device, link and simulator are destroyed.
    run_until([&] { return !view.sweep().running(); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    logging::logger().set_level(logging::WARNING);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Takes the value after the first match; a name given as the last argument gets the fallback,
    // and std::stoi throws on text that is not a number.
    const auto option = [&](const std::string& name, int fallback) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == name) return std::stoi(args[i + 1]);
        return fallback;
    };
    if (args.empty()) {
        std::cerr << "usage: factory_measure pacing [--points N] | viewer [--runs N] | shots DIR\n";
        return 2;
    }
    if (args[0] == "pacing") return pacing(option("--points", 101));
    if (args[0] == "viewer") return viewer(option("--runs", 5));
    // "shots" with no DIR falls through to the usage text and exit 2.
    if (args[0] == "shots" && args.size() > 1) return shots(QString::fromStdString(args[1]));
    std::cerr << "usage: factory_measure pacing [--points N] | viewer [--runs N] | shots DIR\n";
    return 2;
}
