// Fault injection: what leaves the line, and that line faults are undone
// before reception starts.
#include "link_fixture.h"

#include <gmock/gmock.h>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAreArray;

// Each hack alters the frame's content before its CRC is computed, so what leaves the line has a
// valid CRC over the altered bytes; the line stays silent, so every case ends in
// `NoResponseError`.
TEST_F(LinkTest, ContentFaultsCarryAValidCrcOverTheAlteredContent) {
    struct Case {
        const char* hack;
        Bytes sent;
    };
    for (const Case& c : {Case{"add_one_byte", with_crc({1, 6, 0, 1, 0, 2, 0x55})},
                          Case{"add_two_bytes", with_crc({1, 6, 0, 1, 0, 2, 0x55, 0x56})},
                          Case{"miss_one_byte", with_crc({1, 6, 0, 1, 0})}}) {
        line.silence();
        EXPECT_THROW(link.write_register(1, 1, 2, {.hack = c.hack}), NoResponseError);
        EXPECT_THAT(last_sent(), ElementsAreArray(c.sent)) << c.hack;
    }
}

// The CRC 0x0A84 goes out low byte first, so 0x84 becomes 0x85 while the 0x0A stays.
TEST_F(LinkTest, CorruptCrcAddsOneToTheCrc) {
    line.silence();
    EXPECT_THROW(link.read_register(1, 0, {.hack = "corrupt_crc"}), NoResponseError);
    EXPECT_THAT(last_sent(), ElementsAreArray(Bytes{1, 3, 0, 0, 0, 1, 0x85, 0x0A}));
    // 0xFFFF wraps to 0x0000
}

// The 8-byte request is followed by 260 bytes of 0xFF, and the feedback reports all 268 bytes as
// sent.
TEST_F(LinkTest, SerialOverflowAppends260BytesOf0xFF) {
    line.silence();
    EXPECT_THROW(link.read_register(1, 0, {.hack = "serial_overflow"}), NoResponseError);
    ASSERT_EQ(last_sent().size(), 8u + 260u);
    EXPECT_EQ(std::count(last_sent().begin() + 8, last_sent().end(), 0xFF), 260);
    EXPECT_EQ(records.front().sent->size(), 268u);  // reported as written
}

// The frame leaves with odd parity; the port's last setting change is back to even at 0.1 s on the
// scripted clock, before the reply scripted for 0.15 s, and the link reports even afterwards.
TEST_F(LinkTest, BadParitySendsOddAndIsBackOnEvenBeforeReception) {
    link.set_parity("odd");  // restored to even whatever it was
    line.reply({{0.15, with_crc({1, 3, 2, 0, 7})}});
    EXPECT_EQ(link.read_register(1, 0, {.hack = "bad_parity"}), 7);
    EXPECT_EQ(line.writes().back().parity, Parity::odd);
    const auto& last = line.settings().back();
    EXPECT_EQ(last.parity, Parity::even);
    EXPECT_NEAR(last.time, 0.1, 1e-9);
    EXPECT_EQ(link.parity(), "even");
}

TEST_F(LinkTest, BadBaudrateDoublesForTheFrameOnly) {
    line.reply({{0.15, with_crc({1, 3, 2, 0, 7})}});
    EXPECT_EQ(link.read_register(1, 0, {.hack = "bad_baudrate"}), 7);
    EXPECT_EQ(line.writes().back().baudrate, 38400);
    EXPECT_EQ(line.settings().back().baudrate, 19200);
    EXPECT_NEAR(line.settings().back().time, 0.1, 1e-9);
    EXPECT_NEAR(link.t35(), 3.5 * 11 / 19200, 1e-12);
}

// On a closed port the write throws, and parity is even again after the failure.
TEST_F(LinkTest, LineFaultIsUndoneWhenTheWriteFails) {
    link.close();
    EXPECT_THROW(link.read_register(1, 0, {.hack = "bad_parity"}), SerialPortError);
    EXPECT_EQ(link.parity(), "even");
}

}  // namespace
}  // namespace trov_modbus::testing
