// Link transactions per second: function 3 with 125 registers over a pty
// against a libmodbus slave, our link next to a libmodbus master.
// Args: baud rate, max_serial_latency in microseconds (ours only).
#include "trov_modbus/exact_wait.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/testing/libmodbus_slave.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <stdexcept>

namespace {

using trov_modbus::testing::LibmodbusSlave;

constexpr int registers = 125;

void ours(benchmark::State& state) {
    LibmodbusSlave slave;
    trov_modbus::Modbus link(slave.path(), state.range(0), 0.5, "even", static_cast<double>(state.range(1)) * 1e-6);
    for (auto _ : state) benchmark::DoNotOptimize(link.read_registers(1, 0, registers));
    state.counters["tx/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["t35_us"] = link.t35() * 1e6;
}

void libmodbus(benchmark::State& state) {
    LibmodbusSlave slave;
    modbus_t* ctx = modbus_new_rtu(slave.path().c_str(), static_cast<int>(state.range(0)), 'E', 8, 1);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 500000);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        state.SkipWithError("libmodbus could not open the pty");
        return;
    }
    std::uint16_t words[registers];
    // Optionally the closing t3.5 silence libmodbus skips, as long as our link keeps it.
    const double silence =
        state.range(1) ? trov_modbus::Modbus(std::nullopt, state.range(0), 0.5, "even", 0.0).t35() : 0.0;
    trov_modbus::ExactWait waiter;
    for (auto _ : state) {
        if (modbus_read_registers(ctx, 0, registers, words) != registers) state.SkipWithError("libmodbus read failed");
        waiter.for_seconds(silence);
    }
    state.counters["tx/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    modbus_close(ctx);
    modbus_free(ctx);
}

BENCHMARK(ours)
    ->ArgNames({"baud", "latency_us"})
    ->ArgsProduct({{19200, 460800}, {1000, 0}})
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(libmodbus)
    ->ArgNames({"baud", "silence"})
    ->ArgsProduct({{19200, 460800}, {0, 1}})
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // Qt's serial port wants one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
