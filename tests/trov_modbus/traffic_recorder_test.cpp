// Traffic recordings: one CSV row per frame and per reception outcome, the
// access key hidden, a failing disk never failing the bus operation.
#include "link_fixture.h"
#include "trov_modbus/traffic_recorder.h"

#include <gmock/gmock.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Reads the file line by line. A missing file gives an empty vector.
std::vector<std::string> file_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Files cannot grow beyond `bytes` while it lives: writes then fail with EFBIG.
struct FileSizeLimit {
    // Lowers only the soft limit and ignores SIGXFSZ, so a write past the limit fails with EFBIG
    // instead of ending the test process. The destructor restores the saved limit.
    explicit FileSizeLimit(std::uintmax_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    rlimit saved{};
};

// Everything from the direction on: the time columns differ per run.
std::vector<std::string> without_time(std::vector<std::string> lines) {
    for (auto& line : lines) {
        // Cuts after the second comma, dropping the two time columns; the header loses its first
        // two names the same way. A line with fewer than two commas stays whole, because npos + 1
        // wraps to 0.
        const auto second_comma = line.find(',', line.find(',') + 1);
        line = line.substr(second_comma + 1);
    }
    return lines;
}

class TrafficRecording : public LinkTest {
protected:
    // The process id in the file name keeps concurrent runs apart. The recorder is fed through the
    // traffic tap, which is separate from the feedback handler that fills the fixture's records.
    TrafficRecording() {
        file = fs::temp_directory_path() / ("traffic-" + std::to_string(::getpid()) + ".csv");
        recorder = std::make_unique<TrafficRecorder>(file);
        link.set_traffic_tap([this](const Feedback& f) { recorder->record(f); });
    }
    ~TrafficRecording() override { fs::remove(file); }

    // Rows after the header, without the time columns.
    std::vector<std::string> rows() const {
        auto lines = file_lines(file);
        EXPECT_FALSE(lines.empty());
        if (lines.empty()) return {};
        // The header must open the file before any row.
        EXPECT_EQ(lines.front(), traffic_header);
        return without_time({lines.begin() + 1, lines.end()});
    }

    fs::path file;
    std::unique_ptr<TrafficRecorder> recorder;
};

TEST_F(TrafficRecording, EveryFrameAndEveryOutcomeIsARow) {
    // Register 263 is 0x0107, which is why the first TX row shows 01 07. The reply values 4, 200
    // show as 04 C8.
    line.reply(with_crc({1, 3, 2, 4, 200}));
    link.read_register(1, 263);
    line.reply({{0, with_crc({1, 3, 2, 0, 7})}, {0.0005, {0xAA, 0xBB}}});
    link.read_register(1, 0);
    // Seven bytes whose last two are not a valid CRC, so the exchange ends in a CRC error row.
    line.reply({1, 3, 2, 0, 7, 0, 0});
    EXPECT_THROW(link.read_register(1, 0), InvalidResponseError);
    line.silence();
    EXPECT_THROW(link.read_register(1, 0), NoResponseError);
    line.reply({{0, {1, 20, 0, 0, 0}}, {0.0005, {0, 0}}});
    EXPECT_THROW(link.read_register(1, 0), InvalidResponseError);
    line.reply(with_crc({1, 0x83, 2}));
    EXPECT_THROW(link.read_register(1, 0), IllegalRequestError);

    // TX rows leave the verdict empty. The fast-to-legacy switch gets its own zero-byte row,
    // quoted because its verdict holds a comma.
    EXPECT_THAT(rows(),
                ElementsAre("TX,8,01 03 01 07 00 01 34 37,", "RX,7,01 03 02 04 C8 BB 12,Frame_OK",
                            "TX,8,01 03 00 00 00 01 84 0A,", "RX,2,AA BB,Extra data received before T3.5 timeout",
                            "RX,7,01 03 02 00 07 F9 86,Frame_OK", "TX,8,01 03 00 00 00 01 84 0A,",
                            "RX,7,01 03 02 00 07 00 00,CRC_error", "TX,8,01 03 00 00 00 01 84 0A,", "RX,0,,No_response",
                            "TX,8,01 03 00 00 00 01 84 0A,",
                            "RX,0,,\"Received frame can't be decoded in fast mode, turn to legacy mode\"",
                            "RX,7,01 14 00 00 00 00 00,CRC_error", "TX,8,01 03 00 00 00 01 84 0A,",
                            "RX,5,01 83 02 C0 F1,Modbus Exception"));
    // 14 rows: two per exchange for six exchanges, plus one for the stray bytes and one for the
    // mode switch.
    EXPECT_EQ(recorder->rows(), 14);
    // An empty error means no row failed to reach the file.
    EXPECT_EQ(recorder->error(), "");
}

TEST_F(TrafficRecording, TheAccessKeyOfAnUnlockNeverReachesTheFile) {
    const std::uint16_t key = 0xBEEF;
    const Bytes echo = with_crc({1, 5, 0, 0, 0xBE, 0xEF});
    line.reply(echo);
    // "KEY" with 0xBEEF sends the unlock, and the device's echo carries the key back.
    link.write_single_coil(1, 0, "KEY", key);
    line.reply(with_crc({1, 5, 0, 1, 0xFF, 0x00}));
    link.write_single_coil(1, 1, "ON");

    EXPECT_THAT(rows(), ElementsAre("TX,8,01 05 00 00 ** ** ** **,", "RX,8,01 05 00 00 ** ** ** **,Frame_OK",
                                    "TX,8,01 05 00 01 FF 00 DD FA,", "RX,8,01 05 00 01 FF 00 DD FA,Frame_OK"));
    std::ifstream in(file);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    // Neither the key bytes nor the echo's CRC, which would give the key away, appear anywhere in
    // the file.
    EXPECT_THAT(all, Not(HasSubstr("BE EF")));
    EXPECT_THAT(all, Not(HasSubstr(trov_modbus::hex_frame({echo[6], echo[7]}))));
}

TEST_F(TrafficRecording, KeepsRecordingWhileTheFeedbackHandlerIsSwapped) {
    // The firmware loader silences the feedback handler for a probe; the
    // recording must still hold that exchange.
    const FeedbackHandler saved = link.feedback();
    // The handler is swapped for a no-op, yet the recording still gets its TX and RX rows. The
    // fixture's records stay empty because its handler was swapped out.
    link.register_feedback_handler([](const Feedback&) {});
    line.reply(with_crc({1, 3, 2, 0, 7}));
    link.read_register(1, 0);
    link.register_feedback_handler(saved);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(records.empty());
}

TEST(TrafficRecorder, RowsCarryTheInstantInMicrosecondsAndLocalTime) {
    using namespace std::chrono;
    // A fixed instant, counted in microseconds since the epoch.
    const auto at = system_clock::time_point(microseconds(1765893807512345));
    const std::string row = traffic_row({Bytes{1, 3}, std::nullopt, std::nullopt}, at);
    // The first column is the whole microsecond count.
    EXPECT_EQ(row.substr(0, row.find(',')), "1765893807512345");
    const std::time_t seconds = 1765893807;
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char expected[32];
    // The second column is local time to the second, followed by the six-digit microsecond
    // remainder 512345.
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S.512345", &tm);
    EXPECT_EQ(row.substr(row.find(',') + 1), std::string(expected) + ",TX,2,01 03,");
}

TEST(TrafficRecorder, AppendsToAnEarlierRecordingWithOneHeader) {
    const fs::path file = fs::temp_directory_path() / ("traffic-append-" + std::to_string(::getpid()) + ".csv");
    const Feedback sent{Bytes{1, 3}, std::nullopt, std::nullopt};
    // A default-mode recorder starts the file with its header. Append mode adds rows below it
    // without a second header.
    TrafficRecorder(file).record(sent);
    TrafficRecorder(file, TrafficRecorder::Mode::append).record(sent);
    EXPECT_THAT(without_time(file_lines(file)),
                ElementsAre("direction,length,bytes,verdict", "TX,2,01 03,", "TX,2,01 03,"));
    TrafficRecorder(file).record(sent);  // a fresh recording starts over
    // Default mode truncates the file: one header plus one row.
    EXPECT_EQ(file_lines(file).size(), 2u);
    fs::remove(file);
}

TEST(TrafficRecorder, AFileThatCannotBeWrittenIsAnIoErrorOrAStoppedRecording) {
    // The constructor throws when the file cannot be created, or when writing the header fails, as
    // on /dev/full.
    EXPECT_THROW(TrafficRecorder("/nonexistent/dir/traffic.csv"), core::IoError);
    EXPECT_THROW(TrafficRecorder("/dev/full"), core::IoError);  // the header already fails

    // A disk that fills up during a recording stops it; the bus operation goes on.
    auto owned = std::make_unique<ScriptedPort>();
    ScriptedPort& line = *owned;
    Modbus link(std::nullopt, 19200, 0.1, "even", 0.001, std::move(owned));
    link.open("scripted");
    const fs::path file = fs::temp_directory_path() / ("traffic-full-" + std::to_string(::getpid()) + ".csv");
    TrafficRecorder recorder(file);
    link.set_traffic_tap([&](const Feedback& f) { recorder.record(f); });
    {
        // The limit equals the file's present size, the header only, so the first row write fails.
        FileSizeLimit full(fs::file_size(file));
        line.reply(with_crc({1, 3, 2, 0, 7}));
        // The reads still succeed while recording fails.
        EXPECT_EQ(link.read_register(1, 0), 7);
        line.reply(with_crc({1, 3, 2, 0, 8}));
        EXPECT_EQ(link.read_register(1, 0), 8);
    }
    EXPECT_THAT(recorder.error(), HasSubstr("cannot write traffic recording " + file.string()));
    // No row made it to the file, and error() keeps the message naming the file.
    EXPECT_EQ(recorder.rows(), 0);
    fs::remove(file);
}

}  // namespace
}  // namespace trov_modbus::testing
