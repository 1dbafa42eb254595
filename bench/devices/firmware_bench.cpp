// Programming a 64 KiB firmware with the driver against the simulator with
// wire timing, at 19200 and at 460800 baud, next to the floor the line
// allows: every request and reply at 11 bits per byte plus the link's
// closing silence, once per record. Where the time above the floor goes is
// split between the two ends from the simulator's own clock: from a
// request's arrival to its reply's last byte is the device's share (less
// the bytes' wire time), from there to the next request's arrival the
// master's (less its closing silence).
// Arg: 0 normal speed, 1 high speed.
#include "devices/hex_file.h"
#include "devices/zedad_device.h"
#include "logging/logging.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t firmware_bytes = 64 * 1024;
constexpr double bits_per_byte = 11;
constexpr std::size_t reply_bytes = 8;  // function 16 reply
constexpr std::uint16_t key = 0x2468;
const std::string record_rx = "rx 01 10 F0 00";
const std::string record_tx = "tx 01 10 F0 00";

// Arrival of each record request and departure of each record reply, as
// the simulator sees them.
class RecordClock {
public:
    void on_trace(const std::string& line) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (line.rfind(record_rx, 0) == 0) arrivals_.push_back(now);
        if (line.rfind(record_tx, 0) == 0) departures_.push_back(now);
    }
    // Seconds from each reply to the next request, and from each request to its reply.
    std::pair<double, double> turnarounds() const {
        std::lock_guard lock(mutex_);
        double master = 0, device = 0;
        for (std::size_t k = 0; k < departures_.size() && k < arrivals_.size(); ++k) {
            device += std::chrono::duration<double>(departures_[k] - arrivals_[k]).count();
            if (k + 1 < arrivals_.size())
                master += std::chrono::duration<double>(arrivals_[k + 1] - departures_[k]).count();
        }
        return {master, device};
    }
    std::size_t records() const {
        std::lock_guard lock(mutex_);
        return arrivals_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_, departures_;
};

// When the record transfer starts and ends, from the driver's own log lines.
class TransferClock : public logging::Handler {
public:
    Clock::time_point start, end;

protected:
    void emit(const logging::Record& record) override {
        if (record.message.rfind("Transfert hex file lines", 0) == 0) start = Clock::now();
        if (record.message == " Done[!n]") end = Clock::now();
    }
};

void program_64k(benchmark::State& state) {
    const bool high_speed = state.range(0) != 0;
    RecordClock records;
    sim::Options options;
    options.wire_timing = true;
    options.factory_key = key;
    options.trace = [&records](const std::string& line) { records.on_trace(line); };
    sim::Simulator simulator(options);
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.1);
    devices::ZeDAD device(&link, 1, key);
    auto transfer = std::make_shared<TransferClock>();
    logging::logger().set_level(logging::INFO);
    logging::logger().add_handler(transfer);

    const std::vector<std::string> firmware = sim::make_firmware_hex(firmware_bytes, 0x8000);
    for (auto _ : state) device.bt_program(firmware, high_speed ? "high_speed" : "normal");
    logging::logger().remove_handler(transfer);
    if (simulator.program_image() != sim::image_from_hex_lines(firmware)) state.SkipWithError("image differs");

    const long baudrate = high_speed ? devices::PROG_BAUDRATE : 19200;
    link.set_baudrate(baudrate);
    const double byte_time = bits_per_byte / static_cast<double>(baudrate);
    double wire = 0;
    for (const std::string& line : firmware) {
        const std::size_t words = devices::hex_line_to_byte_list(line).size() / 2;
        wire += static_cast<double>(9 + 2 * words + reply_bytes) * byte_time;  // request and reply bytes
    }
    const double n = static_cast<double>(firmware.size());
    const double floor = wire + n * link.t35();
    const double seconds = std::chrono::duration<double>(transfer->end - transfer->start).count();
    const auto [master, device_time] = records.turnarounds();
    state.counters["records"] = static_cast<double>(records.records());
    state.counters["transfer_s"] = seconds;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = seconds / floor;
    // Above the floor, per record: the master's turnaround less its closing
    // silence, and the device's less the bytes on the wire.
    state.counters["master_over_us"] = (master - (n - 1) * link.t35()) / (n - 1) * 1e6;
    state.counters["device_over_us"] = (device_time - wire) / n * 1e6;
}

BENCHMARK(program_64k)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
