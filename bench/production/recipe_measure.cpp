// flashsvc run of a whole recipe (BT and HT, 64 KiB each, at the kind's
// speed; the example settings folder; verification) against simulated
// Ri-ZE 2.x devices with wire timing.
//
//   recipe_measure [--runs N] [--stations K]
//
// First one station: its time next to the floor of the line (every byte on
// the wire at 11 bits, plus each frame's closing silence, at the speed it
// went at) and the device's own busy times (erases, HT's start and
// switches, HT's relay of each record). Then K stations at once, each with
// its own simulator: the time of the whole run next to one station alone.
#include "flashsvc.h"
#include "devices/device.h"
#include "configs/json_text.h"
#include "devices/hex_file.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr double bits_per_byte = 11;
constexpr std::size_t firmware_bytes = 64 * 1024;

// Bytes and frames a simulator received and sent.
struct WireCount {
    std::atomic<std::size_t> bytes{0};
    std::atomic<std::size_t> frames{0};
};

sim::Options device_options(WireCount& count) {
    sim::Options o;
    o.kind = "rize2";
    o.wire_timing = true;
    o.trace = [&count](const std::string& line) {
        if (line.rfind("rx ", 0) != 0 && line.rfind("tx ", 0) != 0) return;
        count.bytes += (line.size() - 2) / 3;
        count.frames += 1;
    };
    return o;
}

// Request (9 + 2 × words) and reply (8) bytes of each record, at `baud`.
double records_floor(const std::vector<std::string>& lines, long baud, std::size_t& bytes, std::size_t& frames) {
    const double t35 = std::max(3.5 * bits_per_byte / static_cast<double>(baud), 0.001);
    double seconds = 0;
    for (const std::string& line : lines) {
        if (devices::is_blank_line(line)) continue;
        const std::size_t b = 9 + devices::hex_line_to_byte_list(line).size() + 8;
        bytes += b;
        frames += 2;
        seconds += static_cast<double>(b) * bits_per_byte / static_cast<double>(baud) + t35;
    }
    return seconds;
}

std::string write_hex(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file);
    for (const std::string& l : lines) out << l << "\n";
    return file.string();
}

double run_once(const fs::path& recipe, const fs::path& record, std::vector<std::unique_ptr<sim::Simulator>>& sims,
                int& status) {
    std::vector<std::string> args{"--timeout", "0.5", "--log", "WARNING"};
    for (const auto& s : sims) args.insert(args.end(), {"--port", s->slave_path()});
    args.insert(args.end(), {"run", recipe.string(), "--record", record.string()});
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    status = flashsvc::run(args, out, err);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) std::fprintf(stderr, "run failed:\n%s%s", out.str().c_str(), err.str().c_str());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The settings writes name each register on standard output.
    std::cout.setstate(std::ios::badbit);
    int runs = 3;
    std::size_t stations = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs") runs = std::stoi(argv[i + 1]);
        else if (a == "--stations") stations = static_cast<std::size_t>(std::stoul(argv[i + 1]));
    }
    const fs::path dir = fs::temp_directory_path() / ("recipe_measure." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto bt = sim::make_firmware_hex(firmware_bytes, 0x8000, 31);
    const auto ht = sim::make_firmware_hex(firmware_bytes, 0x4000, 32);
    const std::string bt_file = write_hex(dir / "VuVO_ZU_bench.hex", bt);
    const std::string ht_file = write_hex(dir / "ReVA_ZE_bench.hex", ht);
    const fs::path recipe = dir / "bench.json";
    std::ofstream(recipe) << "{\"configuration\": \"rize2_factory_config\", \"firmware\": {\"bt\": \"" << bt_file
                          << "\", \"ht\": \"" << ht_file << "\"}, \"settings\": \"" EXAMPLES_DIR "/rize2\","
                          << " \"serial_number\": {\"from\": 1}, \"verify\": true}";

    // One station.
    std::vector<double> alone;
    WireCount count;
    sim::Options options = device_options(count);
    for (int r = 0; r < runs; ++r) {
        std::vector<std::unique_ptr<sim::Simulator>> sims;
        count.bytes = count.frames = 0;
        sims.push_back(std::make_unique<sim::Simulator>(options));
        sims.back()->start();
        int status = 0;
        alone.push_back(run_once(recipe, dir / "alone.jsonl", sims, status));
        if (status != 0) return 1;
    }
    std::sort(alone.begin(), alone.end());
    const double one = alone[alone.size() / 2];

    // The floor: the records at 460800 baud, every other frame at 19200.
    std::size_t record_bytes = 0, record_frames = 0;
    const double fw_floor = records_floor(bt, devices::PROG_BAUDRATE, record_bytes, record_frames) +
                            records_floor(ht, devices::PROG_BAUDRATE, record_bytes, record_frames);
    const std::size_t other_bytes = count.bytes - std::min<std::size_t>(record_bytes, count.bytes);
    const std::size_t other_frames = count.frames - std::min<std::size_t>(record_frames, count.frames);
    const double other_floor = static_cast<double>(other_bytes) * bits_per_byte / 19200.0 +
                               static_cast<double>(other_frames) * 3.5 * bits_per_byte / 19200.0;
    std::size_t ht_records = 0;
    for (const auto& l : ht) ht_records += devices::is_blank_line(l) ? 0 : 1;
    const double busy = 2 * options.erase_time.count() / 1000.0 + options.ht_start_time.count() / 1000.0 +
                        2 * options.ht_switch_time.count() / 1000.0 +
                        static_cast<double>(ht_records) * options.ht_record_time.count() / 1000.0;
    std::printf("one station: median %.2f s of %d runs (best %.2f, worst %.2f)\n", one, runs, alone.front(),
                alone.back());
    std::printf("  floor: records %.2f s at 460800 + %zu other bytes in %zu frames %.2f s at 19200 = %.2f s\n",
                fw_floor, other_bytes, other_frames, other_floor, fw_floor + other_floor);
    std::printf("  device busy: 2 erases, HT start, 2 HT switches, %zu HT records relayed = %.2f s\n", ht_records,
                busy);
    {
        // Where the time of the last run went, from its record.
        std::ifstream in(dir / "alone.jsonl");
        std::string line, last;
        while (std::getline(in, line)) last = line;
        std::printf("  steps:");
        const configs::Json record = configs::parse_json(last);
        for (const auto& step : record["steps"])
            std::printf(" %s %.2f s", step["step"].get<std::string>().c_str(), step["seconds"].get<double>());
        std::printf("\n");
    }
    std::printf("  floor + busy %.2f s; run %.2f x that, %.2f s above it\n", fw_floor + other_floor + busy,
                one / (fw_floor + other_floor + busy), one - (fw_floor + other_floor + busy));

    // Several stations at once.
    std::vector<double> together;
    for (int r = 0; r < runs; ++r) {
        std::vector<std::unique_ptr<WireCount>> counts;
        std::vector<std::unique_ptr<sim::Simulator>> sims;
        for (std::size_t i = 0; i < stations; ++i) {
            counts.push_back(std::make_unique<WireCount>());
            sims.push_back(std::make_unique<sim::Simulator>(device_options(*counts.back())));
            sims.back()->start();
        }
        int status = 0;
        together.push_back(run_once(recipe, dir / "together.jsonl", sims, status));
        if (status != 0) return 1;
    }
    std::sort(together.begin(), together.end());
    const double many = together[together.size() / 2];
    std::printf("%zu stations at once: median %.2f s of %d runs (best %.2f, worst %.2f): %.3f x one alone\n", stations,
                many, runs, together.front(), together.back(), many / one);
    fs::remove_all(dir);
    return 0;
}
