// Programming a 64 KiB firmware through the bootloader panel against the
// simulator with wire timing, at normal and at quick speed, next to the floor
// the line allows: every request and reply at 11 bits per byte plus the
// link's closing silence, once per record.
// Arg: 0 normal (19200), 1 quick (460800).
#include "logging/logging.h"

#include "devices/hex_file.h"
#include "devices/zedad_device.h"
#include "gui/tools/boot_widget_LED.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include "build_keys.h"

#include <QApplication>
#include <QCheckBox>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr std::size_t firmware_bytes = 64 * 1024;
constexpr double bits_per_byte = 11;
constexpr std::size_t reply_bytes = 8;  // function 16 reply

// When the record transfer starts and ends, from the driver's own log lines.
class TransferClock : public logging::Handler {
public:
    std::chrono::steady_clock::time_point start, end;

protected:
    void emit(const logging::Record& record) override {
        if (record.message.rfind("Transfert hex file lines", 0) == 0) start = std::chrono::steady_clock::now();
        if (record.message == " Done[!n]") end = std::chrono::steady_clock::now();
    }
};

// Seconds the line needs at least for the records of `lines`.
double floor_seconds(const std::vector<std::string>& lines, long baudrate, double closing_silence) {
    double seconds = 0;
    for (const std::string& line : lines) {
        if (devices::is_blank_line(line)) continue;
        const std::size_t words = devices::hex_line_to_byte_list(line).size() / 2;
        const std::size_t request_bytes = 9 + 2 * words;  // address, function, start, count, byte count, CRC
        seconds += (request_bytes + reply_bytes) * bits_per_byte / static_cast<double>(baudrate) + closing_silence;
    }
    return seconds;
}

void program_64k(benchmark::State& state) {
    const bool quick = state.range(0) != 0;
    sim::Options options;
    options.wire_timing = true;
    options.factory_key = build_keys::factory_key;
    sim::Simulator simulator(options);
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.1);
    devices::ZeDAD device(&link, 1, build_keys::factory_key);

    const std::vector<std::string> firmware = sim::make_firmware_hex(firmware_bytes, 0x8000);
    const std::string path = "/tmp/boot_bench Do-DOR-Izaz.hex";
    {
        std::ofstream out(path);
        for (const std::string& line : firmware) out << line << "\n";
    }
    auto clock = std::make_shared<TransferClock>();
    logging::logger().set_level(logging::INFO);
    logging::logger().add_handler(clock);
    // Failures of the run show on the console.
    auto console = std::make_shared<logging::StreamHandler>();
    console->set_level(logging::WARNING);
    logging::logger().add_handler(console);

    gui::FileChoosers choosers;
    choosers.open_file = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(path); };
    gui::boot_widget_LED::BootWidget panel(nullptr, device, "Bootloader", "customer", {}, choosers);
    panel.bt_load_file();
    panel.quick_box()->setChecked(quick);

    double transfer = 0, total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        panel.bt_program();
        total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        transfer = std::chrono::duration<double>(clock->end - clock->start).count();
    }
    logging::logger().remove_handler(clock);
    logging::logger().remove_handler(console);
    std::remove(path.c_str());
    const sim::ProgramImage got = simulator.program_image(), want = sim::image_from_hex_lines(firmware);
    if (got != want) {
        std::size_t differing = 0;
        for (const auto& [address, byte] : want) differing += got.count(address) == 0 || got.at(address) != byte;
        std::fprintf(stderr, "image: %zu bytes, file: %zu bytes, %zu differ\n", got.size(), want.size(), differing);
        state.SkipWithError("image differs");
    }

    const long baudrate = quick ? devices::PROG_BAUDRATE : 19200;
    link.set_baudrate(baudrate);
    const double floor = floor_seconds(firmware, baudrate, link.t35());
    state.counters["records"] = static_cast<double>(firmware.size());
    state.counters["transfer_s"] = transfer;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = transfer / floor;
    state.counters["total_s"] = total;
    state.counters["per_record_ms"] = transfer / static_cast<double>(firmware.size()) * 1e3;
}

BENCHMARK(program_64k)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
