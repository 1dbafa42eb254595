// RS-485 direction control on the scripted port: what happens to RTS around
// the bytes of each request, and a port that refuses the chosen control.
#include "link_fixture.h"

#include <gmock/gmock.h>

namespace trov_modbus::testing {
namespace {

using Act = ScriptedPort::LineEvent::Act;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reduces the scripted line's event log to its sequence of acts, dropping the times.
std::vector<Act> acts(const std::vector<ScriptedPort::LineEvent>& events) {
    std::vector<Act> out;
    for (const auto& e : events) out.push_back(e.act);
    return out;
}

class Rs485Test : public LinkTest {
protected:
    // Direction control takes effect on opening, so the setting is changed between close and open.
    void reopen_with(const Rs485Settings& settings) {
        link.close();
        link.set_rs485(settings);
        link.open("scripted");
    }
};

TEST_F(Rs485Test, RtsModeRaisesRtsAroundEveryFrameAndDropsItOnlyAfterTheLineHasDrained) {
    // Waits 500 µs between raising RTS and the first byte, and 200 µs between the line draining
    // and dropping RTS.
    reopen_with({Rs485Mode::rts, 500, 200});
    line.reply(with_crc({1, 3, 2, 0, 7}));
    EXPECT_EQ(link.read_register(1, 0), 7);
    line.reply(with_crc({1, 6, 0, 1, 0, 2}));
    link.write_register(1, 1, 2);

    // Opening lowers RTS; then each request: on, bytes, drained, off.
    EXPECT_THAT(acts(line.line()), ElementsAre(Act::rts_off, Act::rts_on, Act::write, Act::drained, Act::rts_off,
                                               Act::rts_on, Act::write, Act::drained, Act::rts_off));
    // RTS ends low, which releases the bus for the reply.
    EXPECT_FALSE(line.rts());
    const auto& first = line.line();
    // 11 bits per character at 19200 baud.
    const double char_time = 11.0 / 19200;
    EXPECT_NEAR(first[2].time - first[1].time, 500e-6, 1e-9);         // delay before the first byte
    // The 8 bytes are the read request.
    EXPECT_NEAR(first[3].time - first[2].time, 8 * char_time, 1e-9);  // the 8 bytes on the line
    EXPECT_NEAR(first[4].time - first[3].time, 200e-6, 1e-9);         // delay after the last one
}

// A driver left on would hold the bus and drown every reply after it.
TEST_F(Rs485Test, RtsGoesOffWhenTheWriteFails) {
    reopen_with({Rs485Mode::rts, 0, 0});
    // The next write throws with this message.
    line.fail_next_write("write failed: Input/output error");
    EXPECT_THROW(link.read_register(1, 0), SerialPortError);
    // Neither write nor drained appears: RTS goes back down as soon as the write fails, before the
    // error leaves the call.
    EXPECT_THAT(acts(line.line()), ElementsAre(Act::rts_off, Act::rts_on, Act::rts_off));
    EXPECT_FALSE(line.rts());
}

TEST_F(Rs485Test, OtherModesLeaveRtsToTheAdapterOrTheKernel) {
    for (const Rs485Mode mode : {Rs485Mode::adapter, Rs485Mode::kernel}) {
        // Ownership moves into Modbus. The reference stays valid as long as other lives.
        auto owned_port = std::make_unique<ScriptedPort>();
        ScriptedPort& port = *owned_port;
        Modbus other(std::nullopt, 19200, 0.1, "even", 0.001, std::move(owned_port));
        other.set_rs485({mode, 1500, 300});
        other.open("scripted");
        port.reply(with_crc({1, 3, 2, 0, 7}));
        EXPECT_EQ(other.read_register(1, 0), 7);

        // Only the write shows, so the link neither switches RTS nor waits for draining in these
        // modes.
        EXPECT_THAT(acts(port.line()), ElementsAre(Act::write)) << rs485_mode_name(mode);
        // Only kernel mode hands the port a kernel RS-485 setting, and the delays arrive
        // unchanged.
        EXPECT_EQ(port.kernel_rs485().has_value(), mode == Rs485Mode::kernel);
        if (mode == Rs485Mode::kernel) {
            EXPECT_EQ(port.kernel_rs485()->delay_before_us, 1500);
            EXPECT_EQ(port.kernel_rs485()->delay_after_us, 300);
        }
    }
}

TEST_F(Rs485Test, APortThatRefusesTheControlFailsOnceAtOpeningNamingTheChoiceAndTheCure) {
    struct Case {
        Rs485Mode mode;
        // Points to the ScriptedPort member that makes the port refuse the chosen control.
        void (ScriptedPort::*refuse)(std::string);
        const char* lacks;
        const char* cure;
    };
    for (const Case& c :
         {Case{Rs485Mode::kernel, &ScriptedPort::refuse_kernel_rs485, "no kernel RS-485 mode", "choose rts when"},
          Case{Rs485Mode::rts, &ScriptedPort::refuse_rts, "cannot switch its RTS line", "choose kernel when"}}) {
        auto owned_port = std::make_unique<ScriptedPort>();
        ScriptedPort& port = *owned_port;
        (port.*c.refuse)("Inappropriate ioctl for device");
        Modbus other(std::nullopt, 19200, 0.1, "even", 0.001, std::move(owned_port));
        other.set_rs485({c.mode, 0, 0});
        try {
            other.open("scripted");
            ADD_FAILURE() << "opened in " << rs485_mode_name(c.mode) << " mode";
        } catch (const SerialPortError& e) {
            const std::string message = e.what();
            EXPECT_THAT(message,
                        HasSubstr("port scripted refuses RS-485 direction control " + rs485_mode_name(c.mode)));
            EXPECT_THAT(message, HasSubstr(c.lacks));
            EXPECT_THAT(message, HasSubstr("Inappropriate ioctl for device"));
            EXPECT_THAT(message, HasSubstr(c.cure));
        }
        // The failed open leaves the link closed and writes nothing.
        EXPECT_FALSE(other.is_open());
        EXPECT_TRUE(port.writes().empty());
        // The cure the message names opens the same port.
        other.set_rs485({Rs485Mode::adapter, 0, 0});
        other.open("scripted");
        EXPECT_TRUE(other.is_open());
    }
}

TEST_F(Rs485Test, DelaysOutOfRangeAreRefusedAndTheSettingKept) {
    // -1 and 100001 µs are out of range and throw ValueError.
    for (const auto& bad : {Rs485Settings{Rs485Mode::rts, -1, 0}, Rs485Settings{Rs485Mode::rts, 0, 100001}})
        EXPECT_THROW(link.set_rs485(bad), core::ValueError);
    // The refused settings leave the earlier mode, adapter, in place.
    EXPECT_EQ(link.rs485().mode, Rs485Mode::adapter);
    link.set_rs485({Rs485Mode::kernel, 100000, 0});
    // 100000 µs is accepted, so the upper bound is inclusive.
    EXPECT_EQ(link.rs485().delay_before_us, 100000);
}

}  // namespace
}  // namespace trov_modbus::testing
