// The record file: whole lines that survive a killed writer, several writers
// at once, refusal of a file that cannot be written, and the CSV table.
#include "production/trace_record.h"

#include "configs/json_text.h"
#include "logging/logging.h"
#include "tests/production/scratch_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using nlohmann::json;
using production::read_records;
using production::RecordFile;
using ::testing::HasSubstr;

// The helpers read the files under `dir` from ScratchDirTest as raw bytes.
class RecordFileTest : public production_test::ScratchDirTest {
protected:
    static std::size_t lines_in(const std::filesystem::path& path) {
        // Only newline characters are counted, so a last line cut off before its newline is not
        // counted as written.
        const std::string t = text(path);
        return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
    }
    static std::string text(const std::filesystem::path& path) {
        // A file that does not exist yet gives an empty string rather than an error, which the
        // polling loop below relies on before the child has created it.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The "device" member of every record, in order.
    static std::vector<int> devices_of(const std::vector<json>& records) {
        std::vector<int> devices;
        for (const json& r : records) devices.push_back(r.at("device").get<int>());
        return devices;
    }
    static std::vector<int> count_up(int from, int to) {
        // Half-open: count_up(0, 3) is {0, 1, 2}, and from >= to gives an empty vector.
        std::vector<int> v;
        for (int i = from; i < to; ++i) v.push_back(i);
        return v;
    }
};

// Records what the logger warns about while it lives.
struct Warnings : logging::Handler {
    std::vector<std::string> lines;
    void emit(const logging::Record& r) override {
        // Only the message text is kept, and only for records at WARNING or above.
        if (r.levelno >= logging::WARNING) lines.push_back(r.message);
    }
};

TEST_F(RecordFileTest, FinishedLinesSurviveAWriterKilledAtAnyPoint) {
    const auto path = dir / "records.jsonl";
    // A real child process, so the SIGKILL ends the writer with no destructors or flushes, in the
    // middle of whatever append it is doing.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The loop never ends by itself. Any exception is swallowed and `_exit` ends the child
        // without running the forked copy's test framework or exit handlers. The parent sees any
        // exit before its kill as a failure.
        try {
            RecordFile file(path);
            for (int device = 0;; ++device)
                file.append({{"device", device}, {"station", "/dev/ttyS0"}, {"pad", std::string(300, 'x')}});
        } catch (...) {}
        ::_exit(1);
    }
    // Killed once it has finished a good number of devices, wherever it is.
    int status = 0;
    while (lines_in(path) < 40) {
        // WNOHANG returns 0 while the child still runs; anything else means it exited on its own,
        // and the test stops instead of polling forever.
        ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the writer stopped by itself";
        std::this_thread::yield();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);

    std::vector<json> records = read_records(path);
    // At least 40 because 40 newlines were seen before the kill; usually more, since the writer
    // kept going.
    ASSERT_GE(records.size(), 40u);
    // The devices must be exactly 0..n-1 in order, e.g. 57 whole lines give {0..56}: no record
    // lost, none repeated, and no torn last line read as a record.
    EXPECT_EQ(devices_of(records), count_up(0, static_cast<int>(records.size())));

    // The next run appends after them and its line reads back whole.
    RecordFile(path).append({{"device", 1000}});
    records = read_records(path);
    EXPECT_EQ(records.back()["device"], 1000);
}

TEST_F(RecordFileTest, ATornLastLineIsSkippedAndTheNextRecordStandsAlone) {
    const auto path = dir / "records.jsonl";
    {
        RecordFile file(path);
        for (int device = 0; device < 3; ++device) file.append({{"device", device}});
    }
    // A crash in the middle of the fourth device's line.
    std::ofstream(path, std::ios::app) << R"({"device": 3, "verd)";
    RecordFile(path).append({{"device", 4}});

    auto warnings = std::make_shared<Warnings>();
    // The handler is registered only around read_records, so only warnings from reading are
    // counted, and it is removed again from the shared logger.
    logging::logger().add_handler(warnings);
    const std::vector<json> records = read_records(path);
    logging::logger().remove_handler(warnings);

    EXPECT_EQ(devices_of(records), (std::vector<int>{0, 1, 2, 4}));
    ASSERT_EQ(warnings->lines.size(), 1u);
    EXPECT_EQ(warnings->lines[0], "Record file " + path.string() + ": line 4 is not a whole record and was skipped");
}

TEST_F(RecordFileTest, ALineNestedDeeperThanAnyJsonFileIsSkippedAndTheRestRead) {
    const auto nested = [](int depth) {
        // nested(d) has depth d counting the outer object, e.g. nested(3) is {"device": 1, "a":
        // [[]]}.
        return R"({"device": 1, "a": )" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    const auto path = dir / "records.jsonl";
    std::ofstream(path) << "{\"device\": 0}\n"
                        << nested(200000) << "\n"
                        << nested(configs::max_json_depth) << "\n{\"device\": 2}\n";

    auto warnings = std::make_shared<Warnings>();
    logging::logger().add_handler(warnings);
    const std::vector<json> records = read_records(path);
    logging::logger().remove_handler(warnings);

    // Device 1 comes from the line at the limit, so it is read, not merely skipped quietly.
    EXPECT_EQ(devices_of(records), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(warnings->lines.size(), 1u);
    EXPECT_THAT(warnings->lines[0], HasSubstr("line 2 nests deeper than"));
    const std::string csv = production::records_to_csv(records);
    // A header plus three rows gives four newlines, so the deep record also goes through the CSV
    // table.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

TEST_F(RecordFileTest, StationsSharingOneFileWriteWholeLines) {
    const auto path = dir / "records.jsonl";
    RecordFile file(path);
    // Four threads share one RecordFile, and station strings of 200 to 203 characters make each
    // line long. Any line mixed from two writers would fail to parse and lose its record.
    constexpr int stations = 4, devices = 50;
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s)
        threads.emplace_back([&file, s] {
            for (int d = 0; d < devices; ++d)
                file.append({{"device", s * devices + d}, {"station", std::string(200 + s, 'a' + s)}});
        });
    for (auto& t : threads) t.join();

    std::vector<int> seen = devices_of(read_records(path));
    // Lines from different threads may come in any order, so only the sorted set is compared: all
    // 200 numbers, each once.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, count_up(0, stations * devices));
}

TEST_F(RecordFileTest, AFileThatCannotBeWrittenOrReadIsRefusedNamingIt) {
    std::filesystem::create_directory(dir / "folder");
    // One path whose parent folder is missing, and one that is a folder; in both the constructor
    // must throw, and its message must name the path.
    for (const auto& path : {dir / "missing" / "records.jsonl", dir / "folder"}) {
        SCOPED_TRACE(path);
        try {
            RecordFile file(path);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(path.string()));
        }
    }
    // A folder opens for reading but fails at the first read: no records
    // is not its answer.
    for (const auto& path : {dir / "none.jsonl", dir / "folder"}) {
        SCOPED_TRACE(path);
        try {
            // The result is thrown away; only the exception and its message are checked.
            read_records(path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(path.string()));
        }
    }
}

// The columns are fixed and come first, then each step spreads into "<step> result" and "<step>
// seconds" in the order steps first appear, then version, build and operator. A member a record
// lacks is an empty cell.
TEST(RecordsToCsv, OneRowPerDeviceWithStepsSpreadAndFieldsQuoted) {
    const std::vector<json> records = {
        {{"time", "2026-12-17T10:00:00Z"},
         {"station", "/dev/ttyUSB0"},
         {"kind", "rize2"},
         {"serial_before", 17},
         {"serial_after", 1200},
         {"firmware", {{{"file", "bt.hex"}, {"sha256", "ab12"}}, {{"file", "ht.hex"}, {"sha256", "cd34"}}}},
         {"steps", {{{"step", "identify"}, {"result", "ok"}, {"seconds", 0.5}}}},
         {"verdict", "passed"},
         {"version", "0.1"},
         {"build", "factory"}},
        {{"station", "/dev/ttyUSB1"},
         {"steps",
          {{{"step", "identify"}, {"result", "ok"}, {"seconds", 0.25}},
           {{"step", "settings"}, {"result", "Verify failed: A, B \"x\""}, {"seconds", 2}}}},
         {"verdict", "failed"},
         {"operator", "line 2"}},
    };
    // The "settings" column stays empty even though a step is named settings, because the step
    // fills its own two columns. The refusal text holds a comma and quotes, so it is quoted with
    // each quote doubled. Seconds print as 0.5, 0.25 and 2.
    EXPECT_EQ(production::records_to_csv(records),
              "time,station,kind,serial_before,serial_after,date_code,verdict,reason,firmware,settings,"
              "identify result,identify seconds,settings result,settings seconds,version,build,operator\n"
              "2026-12-17T10:00:00Z,/dev/ttyUSB0,rize2,17,1200,,passed,,bt.hex ab12; ht.hex cd34,,ok,0.5,,,0.1,"
              "factory,\n"
              ",/dev/ttyUSB1,,,,,failed,,,,ok,0.25,\"Verify failed: A, B \"\"x\"\"\",2,,,line 2\n");
}

}  // namespace
