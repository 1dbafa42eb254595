// Opening a table editor's window offscreen, from the menu action's opener
// to the first complete rendering of the window: the current table's 36
// fields, the energy table's 64 and the flash-time table's 512. No device
// is needed to open a window.
// Arg: 0 current, 1 energy, 2 flash-time.
#include "devices/rize_device.h"
#include "gui/tools/current_widget.h"
#include "gui/tools/energy_widget.h"
#include "gui/tools/ftime_widget.h"
#include "gui/tools/tool_windows.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

gui::TableEditor* open_window(int which, devices::Device& device) {
    switch (which) {
        case 0: return gui::open_current_table_window(nullptr, device);
        case 1: return gui::open_energy_table_window(nullptr, device);
        default: return gui::open_ftime_table_window(nullptr, device);
    }
}

void open_table_window(benchmark::State& state) {
    devices::rize_device::RiZE device(nullptr, 1, 0x1234);
    int fields = 0;
    for (auto _ : state) {
        gui::TableEditor* editor = open_window(static_cast<int>(state.range(0)), device);
        QWidget* window = editor->window();
        if (!QTest::qWaitForWindowExposed(window)) state.SkipWithError("window not exposed");
        benchmark::DoNotOptimize(window->grab());
        state.PauseTiming();
        fields = editor->look().table->size();
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["fields"] = fields;
}

BENCHMARK(open_table_window)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
