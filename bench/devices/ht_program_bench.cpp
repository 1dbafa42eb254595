// Programming a 64 KiB firmware into the Ri-ZE's second processor (HT)
// through BT's bootloader, against the simulated Ri-ZE 2.x with wire timing,
// at normal and at high speed, next to the floor the line allows: every
// request and reply at 11 bits per byte plus the link's closing silence, once
// per record. The simulator relays each record to HT in its default 2 ms.
// Arg: 0 normal (19200), 1 high speed (460800).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "build_keys.h"
#include "devices/hex_file.h"
#include "devices/rize_device.h"
#include "logging/logging.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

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

double floor_seconds(const std::vector<std::string>& lines, long baudrate, double closing_silence) {
    double seconds = 0;
    for (const std::string& line : lines) {
        if (devices::is_blank_line(line)) continue;
        const std::size_t words = devices::hex_line_to_byte_list(line).size() / 2;
        const std::size_t request_bytes = 9 + 2 * words;
        seconds += (request_bytes + reply_bytes) * bits_per_byte / static_cast<double>(baudrate) + closing_silence;
    }
    return seconds;
}

void ht_program_64k(benchmark::State& state) {
    const bool high_speed = state.range(0) != 0;
    sim::Options options;
    options.kind = "rize2";
    options.wire_timing = true;
    options.factory_key = build_keys::factory_key;
    sim::Simulator simulator(options);
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.1);
    devices::rize_device::RiZE device(&link, 1, build_keys::factory_key);
    const auto firmware = sim::make_firmware_hex(firmware_bytes, 0x8000, 21);

    auto clock = std::make_shared<TransferClock>();
    logging::logger().set_level(logging::INFO);
    logging::logger().add_handler(clock);
    double transfer = 0, total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        device.ht_program(firmware, high_speed ? "high_speed" : "normal");
        total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        transfer = std::chrono::duration<double>(clock->end - clock->start).count();
        device.execute_cmd("APP");
    }
    logging::logger().remove_handler(clock);
    if (simulator.program_image(sim::Processor::ht) != sim::image_from_hex_lines(firmware))
        state.SkipWithError("HT image differs from the file");

    const long baudrate = high_speed ? devices::PROG_BAUDRATE : 19200;
    link.set_baudrate(baudrate);
    const double floor = floor_seconds(firmware, baudrate, link.t35());
    state.counters["records"] = static_cast<double>(firmware.size());
    state.counters["transfer_s"] = transfer;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = transfer / floor;
    state.counters["total_s"] = total;
}

BENCHMARK(ht_program_64k)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
