// Program All of the device loader against the simulated Ri-ZE 2.x with wire
// timing: a 32 KiB BT image, the example configuration and a 16 KiB HT image,
// fast (Arg 1) or at the link's rate (Arg 0). Reported next to the line's
// floor for every frame exchanged (request and reply at 11 bits per byte,
// plus the closing silence after each request, at the rate in force) and to
// the pauses the protocol itself asks for.
#include "logging/logging.h"

#include "configs/sign_tool.h"
#include "devices/rize_device.h"
#include "gui/tools/boot_widget.h"
#include "gui/tools/loader_widget.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include "build_keys.h"

#include <QApplication>
#include <QCheckBox>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr double bits_per_byte = 11;

void write_hex(const fs::path& path, const std::vector<std::string>& lines) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    for (const std::string& l : lines) out << l << "\n";
}

void program_all(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    sim::Options options;
    options.kind = "rize2";
    options.wire_timing = true;
    options.factory_key = build_keys::factory_key;
    sim::Simulator simulator(options);
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.1);
    devices::rize_device::RiZE device(&link, simulator.address(), build_keys::factory_key);
    double paused = 0;
    device.set_sleep([&paused](double s) {
        paused += s;
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
    });

    // The line's floor of every exchange, at the rate in force when it happened.
    double floor = 0;
    std::size_t frames = 0;
    link.register_feedback_handler([&](const trov_modbus::Feedback& f) {
        const double rate = static_cast<double>(link.baudrate());
        if (f.sent) {
            floor += static_cast<double>(f.sent->size()) * bits_per_byte / rate + link.t35();
            ++frames;
        }
        if (f.received) floor += static_cast<double>(f.received->size()) * bits_per_byte / rate;
    });

    const fs::path folder = fs::temp_directory_path() / "loader_bench";
    fs::remove_all(folder);
    write_hex(folder / "firmware/VuVO_ZU_bench.hex", sim::make_firmware_hex(32 * 1024, 0x8000, 1));
    write_hex(folder / "firmware/ReVA_ZE_bench.hex", sim::make_firmware_hex(16 * 1024, 0x4000, 2));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(fs::path(FLASH_SOURCE_DIR) / "examples/rize2")) {
        const fs::path copy = folder / "config" / e.path().filename();
        fs::create_directories(copy.parent_path());
        fs::copy_file(e.path(), copy);
        files.push_back(copy.string());
    }
    std::ostringstream out, err;
    configs::sign_files(files, out, err);

    logging::logger().set_level(logging::WARNING);
    auto console = std::make_shared<logging::StreamHandler>();
    logging::logger().add_handler(console);

    gui::loader_widget::LoaderWidget loader(nullptr, device, "Device Loader", "customer", {}, {});
    loader.onclick_load_folder(QString::fromStdString(folder.string()));
    loader.boot_frame()->fast_box()->setChecked(fast);

    bool ok = false;
    double total = 0;
    for (auto _ : state) {
        floor = 0;
        paused = 0;
        frames = 0;
        const auto begin = std::chrono::steady_clock::now();
        ok = bool(loader.program_all());
        total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    logging::logger().remove_handler(console);
    fs::remove_all(folder);
    if (!ok) state.SkipWithError("Program All failed");
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["total_s"] = total;
    state.counters["floor_s"] = floor;
    state.counters["pauses_s"] = paused;
    state.counters["ratio"] = (total - paused) / floor;
}

BENCHMARK(program_all)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
