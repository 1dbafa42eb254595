// Traffic recording: time to write one request/reply pair (two rows, each
// flushed) and the bytes it adds, for replies of 1, 40 and 125 registers.
// "day_MB" is what one such exchange a second, the size of a refresh's
// supervision read, adds to a recording in 24 hours.
#include "trov_modbus/traffic_recorder.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using trov_modbus::Bytes;
using trov_modbus::Feedback;

void record_exchange(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("traffic-bench-" + std::to_string(::getpid()) + ".csv");
    const auto words = static_cast<std::size_t>(state.range(0));
    const Feedback sent{Bytes{1, 3, 1, 0, 0, static_cast<std::uint8_t>(words), 0x12, 0x34}, std::nullopt, std::nullopt};
    Bytes reply{1, 3, static_cast<std::uint8_t>(2 * words)};
    for (std::size_t i = 0; i < 2 * words + 2; ++i) reply.push_back(static_cast<std::uint8_t>(i * 37));
    const Feedback received{std::nullopt, "Frame_OK", reply};
    {
        trov_modbus::TrafficRecorder recorder(file);
        for (auto _ : state) {
            recorder.record(sent);
            recorder.record(received);
        }
        if (!recorder.error().empty()) state.SkipWithError(recorder.error().c_str());
    }
    const double per_exchange = static_cast<double>(fs::file_size(file)) /
                                static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["exchanges/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/exchange"] = per_exchange;
    state.counters["day_MB"] = per_exchange * 86400 / 1e6;
    fs::remove(file);
}

BENCHMARK(record_exchange)->ArgName("words")->Arg(1)->Arg(40)->Arg(125)->UseRealTime();

}  // namespace
