/*
 * Checks the CRC-16 helpers against a known Modbus request and their zero-residue property, then
 * the link's settings: t1.5 and t3.5 silent intervals derived from the baud rate, construction
 * defaults, reopening at the configured speed, rejected settings and putting a saved feedback
 * handler back. The `LinkTest` cases use the shared fixture (19200 baud, 0.1 s time-out, even
 * parity, 0.001 s latency), while `LinkSettings` cases build their own `Modbus` over a fresh
 * `ScriptedPort` to control the constructor arguments.
 */
#include "link_fixture.h"
#include "trov_modbus/crc16.h"

#include <gmock/gmock.h>

#include <cmath>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;

// The CRC of 01 03 00 00 00 01 is 0x0A84, and `with_crc` appends it low byte first: 0x84, then
// 0x0A.
TEST(Crc16, KnownRequestFrame) {
    const Bytes frame{1, 3, 0, 0, 0, 1};
    EXPECT_EQ(crc16(frame), 0x0A84);
    EXPECT_THAT(with_crc(frame), ElementsAre(1, 3, 0, 0, 0, 1, 0x84, 0x0A));
}

// Running the CRC over a frame plus its own appended CRC gives 0, which is what `crc16_valid`
// tests; the cases cover the empty frame, one byte and a 255-byte frame.
TEST(Crc16, FrameFollowedByItsCrcComputesToZero) {
    for (const Bytes& frame : {Bytes{}, Bytes{0xFF}, Bytes{1, 3, 4, 0, 10, 1, 2}, Bytes(255, 0xA5)}) {
        EXPECT_EQ(crc16(with_crc(frame)), 0) << frame.size();
        EXPECT_TRUE(crc16_valid(with_crc(frame)));
    }
    Bytes damaged = with_crc({1, 3, 0, 0, 0, 1});
    // A single flipped bit in the payload must fail the check.
    damaged[2] ^= 0x01;
    EXPECT_FALSE(crc16_valid(damaged));
}

TEST_F(LinkTest, SilentIntervalsFollowTheBaudRateWithTheirFloors) {
    struct Case {
        long baud;
        double t15_ms, t35_ms;
    };
    // Expected values are n*11 bits per character over the baud: at 9600, t1.5 = 1.5*11/9600 s =
    // 1.71875 ms and t3.5 = 4.0104167 ms; at 19200 t1.5 would be 0.859 ms, so the 1 ms floor
    // applies while t3.5 (2.0052 ms) stays; from 38400 up both sit on their 1 ms and 2 ms floors.
    for (const Case& c : {Case{9600, 1.71875, 4.0104167}, Case{19200, 1.0, 2.0052083}, Case{38400, 1.0, 2.0},
                          Case{115200, 1.0, 2.0}, Case{460800, 1.0, 2.0}}) {
        link.set_baudrate(c.baud);
        EXPECT_EQ(link.baudrate(), c.baud);
        EXPECT_NEAR(link.t15() * 1e3, c.t15_ms, 1e-6) << c.baud;
        EXPECT_NEAR(link.t35() * 1e3, c.t35_ms, 1e-6) << c.baud;
    }
}

// With a latency of 0 no floor is applied: at 460800 baud t3.5 is 3.5*11/460800 s, about 83.5 µs.
TEST(LinkSettings, ZeroLatencyLeavesThePureCharacterTimes) {
    Modbus link(std::nullopt, 460800, 0.1, "even", 0.0, std::make_unique<ScriptedPort>());
    EXPECT_NEAR(link.t15(), 1.5 * 11 / 460800.0, 1e-12);
    EXPECT_NEAR(link.t35(), 3.5 * 11 / 460800.0, 1e-12);
}

TEST(LinkSettings, ConstructionDefaultsAndClosedPort) {
    Modbus link(std::nullopt, 19200, 0.1, "even", 0.001, std::make_unique<ScriptedPort>());
    EXPECT_FALSE(link.is_open());
    EXPECT_EQ(link.parity(), "even");
    EXPECT_EQ(link.init_baudrate(), 19200);
    EXPECT_DOUBLE_EQ(link.default_timeout(), 0.1);
    EXPECT_DOUBLE_EQ(link.timeout(), 0.1);
    EXPECT_DOUBLE_EQ(link.max_serial_latency(), 0.001);
    // A read on a port that was never opened surfaces as a port error, not as a missing reply.
    EXPECT_THROW(link.read_register(1, 0), SerialPortError);  // closed port fails as a port error
}

// Passing a port name instead of `std::nullopt` opens the port inside the constructor.
TEST(LinkSettings, NamedPortOpensAtConstruction) {
    Modbus link("COM9", 19200, 0.1, "odd", 0.001, std::make_unique<ScriptedPort>());
    EXPECT_TRUE(link.is_open());
    EXPECT_EQ(link.parity(), "odd");
    link.close();
    EXPECT_FALSE(link.is_open());
}

TEST_F(LinkTest, OpeningAlwaysUsesTheConfiguredBaudRate) {
    // A run that ended at high speed, whatever ended it, leaves no trace in
    // the next opening.
    link.set_baudrate(460800);
    link.close();
    link.open("scripted");
    // Both the link and the port itself report 19200 again, and t3.5 is recomputed from it.
    EXPECT_EQ(link.baudrate(), 19200);
    EXPECT_EQ(line.baudrate(), 19200);
    EXPECT_NEAR(link.t35(), 3.5 * 11 / 19200, 1e-9);
}

// Each rejected value throws `core::ValueError` and leaves the previous setting in force: parity
// stays even and the baud rate stays 19200.
TEST_F(LinkTest, BadSettingsAreValueErrorsAndChangeNothing) {
    try {
        link.set_parity("none");
        FAIL();
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "parity parameter shall be \"odd\" or \"even\"");
    }
    EXPECT_EQ(link.parity(), "even");
    EXPECT_THROW(link.set_timeout(std::nan("")), core::ValueError);
    EXPECT_THROW(link.set_timeout(-1), core::ValueError);
    EXPECT_THROW(link.set_baudrate(0), core::ValueError);
    EXPECT_EQ(link.baudrate(), 19200);
    // A valid parity change reaches the port at once.
    link.set_parity("odd");
    EXPECT_EQ(line.parity(), Parity::odd);
}

// `feedback()` returns the handler currently registered, so it can be reinstalled later; with the
// no-op handler in place nothing is collected, and after restoring it one write adds two records
// to the fixture's list.
TEST_F(LinkTest, SavedFeedbackHandlerCanBePutBack) {
    const FeedbackHandler saved = link.feedback();
    link.register_feedback_handler([](const Feedback&) {});
    line.reply(with_crc({1, 6, 0, 1, 0, 2}));
    link.write_register(1, 1, 2);
    EXPECT_TRUE(records.empty());
    link.register_feedback_handler(saved);
    line.reply(with_crc({1, 6, 0, 1, 0, 2}));
    link.write_register(1, 1, 2);
    EXPECT_EQ(records.size(), 2u);
}

}  // namespace
}  // namespace trov_modbus::testing
