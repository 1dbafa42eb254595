// Costs that grow with a firmware file or a refresh: checking and packing
// HEX records, and rendering every supervision register.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "devices/hex_file.h"
#include "devices/zedad_map.h"

namespace {

// Builds `records` data records of 16 bytes each, then one end-of-file record, so 4096 records
// give 4097 lines.
std::vector<std::string> firmware_lines(int records) {
    std::vector<std::string> lines;
    for (int r = 0; r < records; ++r) {
        std::string line = ":10";
        char buf[8];
        // The address is r * 16 kept to 16 bits, so past 4096 records the addresses start again
        // from 0000.
        std::snprintf(buf, sizeof buf, "%04X00", (r * 16) & 0xFFFF);
        line += buf;
        unsigned sum = 0x10 + (((r * 16) >> 8) & 0xFF) + ((r * 16) & 0xFF);
        for (int i = 0; i < 16; ++i) {
            // A data pattern that changes with both the record and the byte position, so no two
            // records are the same.
            const unsigned b = (r * 7 + i * 13) & 0xFF;
            std::snprintf(buf, sizeof buf, "%02X", b);
            line += buf;
            sum += b;
        }
        // The checksum is the two's complement of the low byte of the sum: a sum of 0x1F0 gives
        // 256 - 0xF0 = 0x10, and a low byte of 0 gives 00.
        std::snprintf(buf, sizeof buf, "%02X", (256 - sum % 256) % 256);
        lines.push_back(line + buf);
    }
    lines.push_back(":00000001FF");
    return lines;
}

void BM_validate_hex_file(benchmark::State& state) {
    const auto lines = firmware_lines(static_cast<int>(state.range(0)));
    for (auto _ : state) devices::validate_hex_lines(lines);
    // The count includes the end-of-file line, so 4097 lines for each iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_validate_hex_file)->Arg(4096);

void BM_record_to_words(benchmark::State& state) {
    const std::string line = firmware_lines(1).front();
    // DoNotOptimize keeps the conversion from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(devices::bytes_to_words(devices::hex_line_to_byte_list(line)));
}
BENCHMARK(BM_record_to_words);

void BM_render_all_registers(benchmark::State& state) {
    const auto& regs = devices::zedad_kind().registers;
    // v advances by 977 before each render, so each register renders a different value from one
    // pass to the next.
    std::uint64_t v = 0;
    for (auto _ : state)
        for (const auto& r : regs) benchmark::DoNotOptimize(r.to_str(v += 977));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(regs.size()));
}
BENCHMARK(BM_render_all_registers);

}  // namespace
