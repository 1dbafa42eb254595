// Programming the Ri-ZE's second processor (HT) through BT's bootloader, on a
// scripted line: the exact requests, waits and log lines of each path.
#include <gtest/gtest.h>

#include "devices/hex_file.h"
#include "devices/rize_device.h"
#include "test_support.h"
#include "trov_modbus/errors.h"

namespace {

using namespace devices_test;
using devices::rize_device::RiZE;

// One 16-byte data record and the end-of-file record. Each is sent as one multiple write to
// ht_line_reg: the data record as the 11 words of data_words and the end-of-file record as the 3
// words of eof_words.
const std::vector<std::string> hex_file = {":10000000000102030405060708090A0B0C0D0E0F78", ":00000001FF"};
const std::vector<std::uint16_t> data_words = {4096, 0, 1, 515, 1029, 1543, 2057, 2571, 3085, 3599, 30720};
const std::vector<std::uint16_t> eof_words = {0, 1, 65280};
constexpr long ht_line_reg = 61441;
// Identity words carry the revision in the low ten bits and a name choice above them, read from
// the register's own list. For BT_SW_ID, 2 << 10 | 3 renders "Boot 0.03" in the map test.
constexpr std::uint16_t bt_boot = 2 << 10 | 202;    // Boot 2.02
constexpr std::uint16_t bt_boot_003 = 2 << 10 | 3;  // Boot 0.03
constexpr std::uint16_t ht_app = 1 << 10 | 202;     // ReVA_ZE 2.02
constexpr std::uint16_t ht_boot = 2 << 10 | 202;    // Boot_HT 2.02

class HtProgramTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    RiZE dev{bus.link.get(), 1, 0x1234};
    std::vector<double> sleeps;
    ScopedLog log;

    void SetUp() override {
        // Replaces the driver's pause so that each wait is recorded in seconds and the test never
        // actually sleeps.
        dev.set_sleep([this](double s) { sleeps.push_back(s); });
    }
    // Coil writes (function 5) are answered with an echo of the request, so the queued reply
    // equals the frame expected out.
    void ack_coil(long coil, long data) { bus.line->reply(single_write(1, 5, coil, data)); }
    void answer(std::uint16_t word) { bus.line->reply(read_reply(1, {word})); }
    // Unlock, BT's bootloader at the first attempt, START_HT, BT's identity again.
    void script_bt_side(std::uint16_t bt_identity = bt_boot) {
        ack_coil(0, 0x1234);
        ack_coil(16, 0xFF00);
        answer(bt_identity);
        ack_coil(18, 0xFF00);
        answer(bt_identity);
    }
    void script_erase_and_lines() {
        ack_coil(49, 0xFF00);
        // The two acknowledgements match the 11-word data record and the 3-word end-of-file
        // record.
        bus.line->reply(multiple_write_reply(1, ht_line_reg, 11));
        bus.line->reply(multiple_write_reply(1, ht_line_reg, 3));
    }
    std::vector<Bytes> sent() const {
        std::vector<Bytes> frames;
        for (const auto& w : bus.writes()) frames.push_back(w.bytes);
        return frames;
    }
    // Log lines at INFO level and above, in the order they were logged.
    std::vector<std::string> info_and_above() const { return log->messages(logging::INFO); }
};

TEST_F(HtProgramTest, HtInItsApplicationIsSentToItsBootloaderThenProgrammed) {
    // HT first answers with its application identity on 265, then coil 48 is acknowledged, and the
    // next read of 265 shows the bootloader.
    script_bt_side();
    answer(ht_app);
    ack_coil(48, 0xFF00);
    answer(ht_boot);
    script_erase_and_lines();

    dev.ht_program(hex_file);

    EXPECT_EQ(sent(),
              (std::vector<Bytes>{single_write(1, 5, 0, 0x1234), single_write(1, 5, 16, 0xFF00),
                                  read_request(1, 268, 1), single_write(1, 5, 18, 0xFF00), read_request(1, 268, 1),
                                  read_request(1, 265, 1), single_write(1, 5, 48, 0xFF00), read_request(1, 265, 1),
                                  single_write(1, 5, 49, 0xFF00), multiple_write_request(1, ht_line_reg, data_words),
                                  multiple_write_request(1, ht_line_reg, eof_words)}));
    // This path makes four pauses, the same list as the path that skips the HT check.
    EXPECT_EQ(sleeps, (std::vector<double>{0.1, 0.5, 2.0, 1.0}));
    // HT found in its application is logged at ERROR even though the flow goes on to invoke its
    // bootloader.
    EXPECT_TRUE(log->has(logging::ERROR, "HT is running: ReVA_ZE 2.02"));
    EXPECT_TRUE(log->has(logging::INFO, "HT is running: Boot_HT 2.02"));
    const auto lines = info_and_above();
    // The first five INFO lines are not checked; the tail from index 5 begins with BT's identity.
    const std::vector<std::string> tail(lines.begin() + 5, lines.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"BT is running: Boot 2.02", "Start HT side", "HT is running: ReVA_ZE 2.02",
                                        "Invoke HT bootloader", "HT is running: Boot_HT 2.02", "Erase NVPM",
                                        "Transfert hex file lines and write it to NVPM", "Processing [new][!n]",
                                        "▉[!n]", " Done[!n]"}));
}

TEST_F(HtProgramTest, BtBootloader003SkipsTheHtCheck) {
    // Boot 0.03 cannot report HT's bootloader revision, so 265 is never read. Coil 48 is still
    // sent and programming goes on.
    script_bt_side(bt_boot_003);
    ack_coil(48, 0xFF00);
    script_erase_and_lines();

    dev.ht_program(hex_file);

    for (const auto& frame : sent()) EXPECT_NE(frame, read_request(1, 265, 1)) << "HT_SW_ID is never read";
    EXPECT_EQ(sleeps, (std::vector<double>{0.1, 0.5, 2.0, 1.0}));
    EXPECT_TRUE(
        log->has(logging::INFO, "BT is running: Boot 0.03 that is not able to read HT side bootloader revision"));
    EXPECT_TRUE(log->has(logging::INFO, "Skip HT bootloader running verification"));
    EXPECT_EQ(sent().back(), multiple_write_request(1, ht_line_reg, eof_words));
}

TEST_F(HtProgramTest, HtThatNeverEntersItsBootloaderIsNotErased) {
    script_bt_side();
    // Each of three checks reads 265 and writes coil 48. After the third answer still shows the
    // application, the driver gives up.
    for (int check = 0; check < 3; ++check) {
        answer(ht_app);
        ack_coil(48, 0xFF00);
    }
    try {
        dev.ht_program(hex_file);
        FAIL() << "no error";
    } catch (const trov_modbus::ModbusError& e) {
        EXPECT_STREQ(e.what(), "HT does not turn to bootloader");
    }
    // The fifth pause, a second 1.0, falls between the checks. Erasing never starts because HT
    // never left its application.
    EXPECT_EQ(sleeps, (std::vector<double>{0.1, 0.5, 2.0, 1.0, 1.0}));
    EXPECT_EQ(log->count("HT is running: ReVA_ZE 2.02"), 3);
    for (const auto& frame : sent()) EXPECT_NE(frame, single_write(1, 5, 49, 0xFF00)) << "HT_ERASE_NVPM sent";
}

TEST_F(HtProgramTest, FailureAtHighSpeedLeavesTheLinkThere) {
    // On the high-speed path HT already answers with its bootloader, so no coil 48 is sent. The
    // erase on coil 49, coil 15 and an echo request come before the record writes, and each of the
    // five tries is refused.
    script_bt_side();
    answer(ht_boot);
    ack_coil(49, 0xFF00);
    ack_coil(15, 0xFF00);
    bus.line->reply(echo_reply(1, 0, 83));
    for (int t = 0; t < 5; ++t) bus.line->reply(exception_reply(1, 16, 4));

    try {
        dev.ht_program(hex_file, "high_speed");
        FAIL() << "no error";
    } catch (const trov_modbus::ModbusError& e) {
        // This kind's final error has no text of its own: it says where the transfer stopped.
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Record ", 0), 0u) << text;
        EXPECT_NE(text.find(" not written after 5 tries: "), std::string::npos) << text;
    }
    // After the failure the link stays at 460800 and speed_raised() reports true.
    EXPECT_EQ(bus.link->baudrate(), 460800) << "restoring the speed is the caller's task";
    EXPECT_TRUE(dev.speed_raised());
    int retry_lines = 0;
    // Counts error-level lines that start with "Modbus error ", one per refused try.
    for (const auto& m : log->messages(logging::ERROR)) retry_lines += m.rfind("Modbus error ", 0) == 0;
    EXPECT_EQ(retry_lines, 5) << "this kind logs its retries at error level";
}

TEST_F(HtProgramTest, IncompleteFilesAndBadSpeedsAreRefusedBeforeAnyRequest) {
    // clang-format off
    const std::vector<std::vector<std::string>> files = {
        {},
        {"", "  "},
        {hex_file[0]},                  // truncated: no end-of-file record
        {hex_file[1]},                  // nothing to program
        {hex_file[1], hex_file[0]},     // end-of-file record before the end
        {":10000000000102030405060708090A0B0C0D0E0F79", hex_file[1]},  // bad checksum
    };
    // clang-format on
    for (const auto& file : files) {
        // Both the HT and BT programmers reject each file with HexFileError. The bad-checksum row
        // differs from a good record only in its last byte.
        EXPECT_THROW(dev.ht_program(file), devices::HexFileError);
        EXPECT_THROW(dev.bt_program(file), devices::HexFileError);
    }
    // "fast" is not a speed name, so it is refused with ValueError. The line must show no writes
    // across all these calls.
    EXPECT_THROW(dev.ht_program(hex_file, "fast"), core::ValueError);
    EXPECT_TRUE(bus.writes().empty());
}

}  // namespace
