// Programming a 64 KiB firmware with the driver against the simulator with
// wire timing, at 19200 and at 460800 baud, next to the floor the line
// allows: every request and reply at 11 bits per byte plus the link's
// closing silence, once per record. Where the time above the floor goes is
// split between the two ends from the simulator's own clock: from a
// request's arrival to its reply's first byte is the device's share (less
// the request's wire time, which the simulator waits out), from there to
// the next request's arrival the master's (less the reply's wire time and
// the closing silence). Both are given as mean and median per record: the
// mean is what the run pays, the median what a record usually costs.
// Next to it, the same records written by libmodbus with the same closing
// silence, from a device our driver has readied: the master's share of the
// time above the floor is the difference between the two.
#include "devices/hex_file.h"
#include "devices/zedad_device.h"
#include "logging/logging.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"
#include "trov_modbus/exact_wait.h"
#include "trov_modbus/modbus.h"

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <numeric>
#include <stdexcept>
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
    // Per record: from its request's arrival to its reply's departure, and
    // from that departure to the next request's arrival.
    std::pair<std::vector<double>, std::vector<double>> turnarounds() const {
        std::lock_guard lock(mutex_);
        std::vector<double> device, master;
        for (std::size_t k = 0; k < departures_.size() && k < arrivals_.size(); ++k) {
            device.push_back(std::chrono::duration<double>(departures_[k] - arrivals_[k]).count());
            if (k + 1 < arrivals_.size())
                master.push_back(std::chrono::duration<double>(arrivals_[k + 1] - departures_[k]).count());
        }
        return {device, master};
    }
    std::size_t records() const {
        std::lock_guard lock(mutex_);
        return arrivals_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_, departures_;
};

double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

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

std::vector<std::vector<std::uint16_t>> record_words(const std::vector<std::string>& firmware) {
    std::vector<std::vector<std::uint16_t>> records;
    for (const std::string& line : firmware)
        if (!devices::is_blank_line(line))
            records.push_back(devices::bytes_to_words(devices::hex_line_to_byte_list(line)));
    return records;
}

// The same records written by libmodbus after the driver has readied the
// device, each followed by the same closing silence our link keeps: what
// any master pays on this machine. Seconds of the transfer; throws on a
// failed write.
double libmodbus_transfer(devices::ZeDAD& device, trov_modbus::Modbus& link, const std::string& path, bool high_speed,
                          const std::vector<std::string>& firmware) {
    device.invoke_bootloader();
    device.execute_cmd("ERASE_NVPM");
    if (high_speed) device.turn_to_high_speed();
    const double silence = link.t35();
    const long baudrate = link.baudrate();
    link.close();
    const auto records = record_words(firmware);

    modbus_t* ctx = modbus_new_rtu(path.c_str(), static_cast<int>(baudrate), 'E', 8, 1);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 100000);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        throw std::runtime_error("libmodbus could not open the pty");
    }
    trov_modbus::ExactWait waiter;
    const auto start = Clock::now();
    for (const auto& words : records) {
        const int n = static_cast<int>(words.size());
        if (modbus_write_registers(ctx, devices::BT_HEX_LINE_ADDR, n, words.data()) != n) {
            modbus_close(ctx);
            modbus_free(ctx);
            throw std::runtime_error("libmodbus record write failed");
        }
        waiter.for_seconds(silence);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    modbus_close(ctx);
    modbus_free(ctx);
    return seconds;
}

// Args: speed (0 normal, 1 high) and master (0 ours, 1 libmodbus).
void program_64k(benchmark::State& state) {
    const bool high_speed = state.range(0) != 0;
    const bool by_libmodbus = state.range(1) != 0;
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
    double seconds = 0;
    for (auto _ : state) {
        if (by_libmodbus) {
            try {
                seconds = libmodbus_transfer(device, link, simulator.slave_path(), high_speed, firmware);
            } catch (const std::exception& e) {
                state.SkipWithError(e.what());
            }
        } else {
            device.bt_program(firmware, high_speed ? "high_speed" : "normal");
            seconds = std::chrono::duration<double>(transfer->end - transfer->start).count();
        }
    }
    logging::logger().remove_handler(transfer);
    if (simulator.program_image() != sim::image_from_hex_lines(firmware)) state.SkipWithError("image differs");

    const long baudrate = high_speed ? devices::PROG_BAUDRATE : 19200;
    link.set_baudrate(baudrate);
    const double byte_time = bits_per_byte / static_cast<double>(baudrate);
    std::vector<double> request_wire;
    for (const auto& words : record_words(firmware))
        request_wire.push_back(static_cast<double>(9 + 2 * words.size()) * byte_time);
    const double reply_wire = reply_bytes * byte_time;
    const double n = static_cast<double>(request_wire.size());
    const double floor =
        std::accumulate(request_wire.begin(), request_wire.end(), 0.0) + n * reply_wire + n * link.t35();

    auto [device_time, master_time] = records.turnarounds();
    for (std::size_t k = 0; k < device_time.size() && k < request_wire.size(); ++k) device_time[k] -= request_wire[k];
    for (double& t : master_time) t -= reply_wire + link.t35();
    state.counters["records"] = static_cast<double>(records.records());
    state.counters["transfer_s"] = seconds;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = seconds / floor;
    // Above the floor, per record, in microseconds.
    state.counters["master_mean_us"] = mean(master_time) * 1e6;
    state.counters["master_median_us"] = median(master_time) * 1e6;
    state.counters["device_mean_us"] = mean(device_time) * 1e6;
    state.counters["device_median_us"] = median(device_time) * 1e6;
}

BENCHMARK(program_64k)
    ->ArgNames({"high_speed", "libmodbus"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
