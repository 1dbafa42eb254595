// The Ri-ZE 1.x driver on a scripted line: the worked examples of its
// setters (the word written, or the refusal with nothing sent), its inputs
// and outputs, the tube counter and the names its map lacks.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "devices/rize_device_1x.h"
#include "test_support.h"

namespace {

using namespace devices_test;
using devices::rize_device_1x::RiZE;

// Each test gets a fresh fixture, so the scripted line's reply queue and its log of writes start
// empty, and write indexes count from 0 within a test.
class RiZE1DeviceTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    // Every expected frame carries slave address 1. The third argument, 0x1234, is the same word
    // the unlock coil write carries in the firmware tests.
    RiZE dev{bus.link.get(), 1, 0x1234};

    // Returns the raw bytes of the i-th frame written. at() throws when fewer frames went out, so
    // a missing request fails the test instead of reading past the log.
    Bytes sent(size_t i) const { return bus.writes().at(i).bytes; }
};

// One row per setter call. The rows trace the driver's arithmetic: 155.55 V gives 1556, which is
// ten times the volts rounded (1555.5 up). Energy levels 16 and 16 give 16 + 16 × 256 = 4112, with
// the primary in the low byte. set_io5(low, TTL, alt_energy_selector) gives 0 + 4 + 32 = 36. This
// 1.x driver accepts energy level 16 and a signed sync shift.
struct SetterCase {
    const char* call;
    std::function<void(RiZE&)> run;
    // A negative register marks a refusal: message must then equal the exception text exactly, and
    // value is ignored.
    long reg;  // -1: refused
    long value;
    const char* message;  // when refused
};

TEST_F(RiZE1DeviceTest, SettersWriteTheirRegisterOrRefuseBeforeSending) {
    // clang-format off
    const SetterCase cases[] = {
        {"set_voltage(155.55)", [](RiZE& d) { d.set_voltage(155.55); }, 18, 1556, ""},
        {"set_voltage(-0.1)", [](RiZE& d) { d.set_voltage(-0.1); }, -1, 0, "Unexpected value for voltage parameter"},
        {"set_ftime(300)", [](RiZE& d) { d.set_ftime(300); }, 50, 300, ""},
        {"set_mode()", [](RiZE& d) { d.set_mode(); }, 16, 0, ""},
        {"set_mode(bursts)", [](RiZE& d) { d.set_mode("bursts"); }, 16, 1, ""},
        {"set_mode(energy_reg)", [](RiZE& d) { d.set_mode("energy_reg"); }, 16, 2, ""},
        {"set_mode(turbo)", [](RiZE& d) { d.set_mode("turbo"); }, -1, 0, "Unexpected value turbo for mode parameter"},
        {"set_fan(fixed_level, 60)", [](RiZE& d) { d.set_fan("fixed_level", 60); }, 32, 60, ""},
        {"set_reset_on_failure(30)", [](RiZE& d) { d.set_reset_on_failure(30); }, 39, 30, ""},
        {"set_modbus_addr(17)", [](RiZE& d) { d.set_modbus_addr(17); }, 48, 17, ""},
        {"set_modbus_addr(248)", [](RiZE& d) { d.set_modbus_addr(248); }, -1, 0, "Modbus address shall be in [0..247]"},
        {"set_energy_levels(16, 16)", [](RiZE& d) { d.set_energy_levels(16, 16); }, 49, 4112, ""},
        {"set_energy_levels(17)", [](RiZE& d) { d.set_energy_levels(17); }, -1, 0,
         "Primary energy level shall be in [0..16]"},
        {"set_energy_levels(1, 17)", [](RiZE& d) { d.set_energy_levels(1, 17); }, -1, 0,
         "Alternate energy level shall be in [0..16]"},
        {"set_trigger_delay(12)", [](RiZE& d) { d.set_trigger_delay(12); }, 51, 12, ""},
        // A signed word: the link takes only 0..65535, so the driver sends the two's complement.
        {"set_sync_shift(0, -1)", [](RiZE& d) { d.set_sync_shift(0, -1); }, 52, 65535, ""},
        {"set_sync_shift(0, -32768)", [](RiZE& d) { d.set_sync_shift(0, -32768); }, 52, 32768, ""},
        {"set_sync_shift(0, 32767)", [](RiZE& d) { d.set_sync_shift(0, 32767); }, 52, 32767, ""},
        {"set_sync_shift(0, 32768)", [](RiZE& d) { d.set_sync_shift(0, 32768); }, -1, 0,
         "Sync shift shall be in [-32768..32767]"},
        {"set_sync_pulse_time(80)", [](RiZE& d) { d.set_sync_pulse_time(80); }, 53, 80, ""},
        // "high" sets bit 0, which the part texts call "Active low / Falling edge".
        {"set_io5()", [](RiZE& d) { d.set_io5(); }, 62, 1, ""},
        {"set_io5(low, TTL, alt_energy_selector)", [](RiZE& d) { d.set_io5("low", "TTL", "alt_energy_selector"); },
         62, 0 + 4 + 32, ""},
        {"set_io5(high, schmitt, sync_output)", [](RiZE& d) { d.set_io5("high", "schmitt", "sync_output"); }, -1, 0,
         "Unexpected value for mode selection parameter"},
        {"set_io5(up)", [](RiZE& d) { d.set_io5("up"); }, -1, 0, "Unexpected value for polarity parameter"},
        {"set_io5(high, cmos)", [](RiZE& d) { d.set_io5("high", "cmos"); }, -1, 0,
         "Unexpected value for buffer parameter"},
        {"set_io6(low, TTL, sync_output)", [](RiZE& d) { d.set_io6("low", "TTL", "sync_output"); }, 63, 52, ""},
        {"set_io7(high, closed)", [](RiZE& d) { d.set_io7("high", "closed"); }, 64, 19, ""},
        {"set_io7(high, flash_trigger)", [](RiZE& d) { d.set_io7("high", "flash_trigger"); }, -1, 0,
         "Unexpected value for mode selection parameter"},
    };
    // clang-format on
    for (const SetterCase& c : cases) {
        // Tags any failure with the call text, since every row runs the same assertions.
        SCOPED_TRACE(c.call);
        // The write count before the call is the baseline: a refusal must leave it unchanged, and
        // an accepted call must add exactly one frame.
        const size_t before = bus.writes().size();
        if (c.reg < 0) {
            try {
                c.run(dev);
                ADD_FAILURE() << "accepted";
            } catch (const core::ValueError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_EQ(bus.writes().size(), before) << "nothing sent";
            continue;
        }
        // The reply is queued before the call because the scripted line answers requests from its
        // queue in order. A function-6 single write is answered with an echo of the request, so
        // one helper builds both the reply and the expected frame.
        bus.line->reply(single_write(1, 6, c.reg, c.value));
        c.run(dev);
        ASSERT_EQ(bus.writes().size(), before + 1);
        EXPECT_EQ(sent(before), single_write(1, 6, c.reg, c.value));
    }
}

// Both health parameters travel in one function-16 write of two words starting at register 37,
// rather than as two single writes.
TEST_F(RiZE1DeviceTest, HealthParametersGoInOneWriteOfTwoWords) {
    bus.line->reply(multiple_write_reply(1, 37, 2));
    dev.set_health_param(12, 80);
    EXPECT_EQ(sent(0), multiple_write_request(1, 37, {12, 80}));
}

TEST_F(RiZE1DeviceTest, InputsAndOutputs) {
    // Inputs 1 to 4 at 0 select configuration 16, all at 1 select 1.
    bus.line->reply(read_reply(1, {0x0000}));
    // The configuration inputs are read from register 262: 0x0000 reads as configuration 16 and
    // 0x000F as configuration 1.
    EXPECT_EQ(dev.get_config_inputs(), 16);
    EXPECT_EQ(sent(0), read_request(1, 262, 1));
    bus.line->reply(read_reply(1, {0x000F}));
    EXPECT_EQ(dev.get_config_inputs(), 1);

    bus.line->reply(read_reply(1, {0x0790}));
    // Only bits 0 to 6 are kept: 0x0790 masked with 0x7F leaves 0x10.
    EXPECT_EQ(dev.get_io_state(), 0x10) << "bits 0 to 6 only";
    // The value 16 is bit 4 alone, which the dict reports as IN5 "activated", while every other
    // input reads "low" and the output reads "open".
    bus.line->reply(read_reply(1, {16}));
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(dev.get_io_state_dict(), (Entries{{"IN1", "low"},
                                                {"IN2", "low"},
                                                {"IN3", "low"},
                                                {"IN4", "low"},
                                                {"IN5", "activated"},
                                                {"IN6", "low"},
                                                {"OUT7", "open"}}));
    // 0x0060 sets bits 5 and 6, which turns IN6 to "high" and OUT7 to "closed". Entries 5 and 6 of
    // the ordered list are those two.
    bus.line->reply(read_reply(1, {0x0060}));
    const auto both = dev.get_io_state_dict();
    EXPECT_EQ(both[5].second, "high");
    EXPECT_EQ(both[6].second, "closed");
}

TEST_F(RiZE1DeviceTest, GettersOfThisMap) {
    bus.line->reply(read_reply(1, {0x0007, 0x0001}));
    // The counter is two words read from 301, with the first word as the low half and the second
    // as the high half, so {0x0007, 0x0001} gives 0x10007.
    EXPECT_EQ(dev.get_lamp_count(), 0x10007u) << "the map's tube counter";
    EXPECT_EQ(sent(0), read_request(1, 301, 2));
    bus.line->reply(read_reply(1, {0x1234}));
    // The word comes back unmasked, so 0x1234 is returned even though it lies outside the settable
    // 0..247.
    EXPECT_EQ(dev.get_modbus_address(), 0x1234u) << "a whole word here";
    bus.line->reply(read_reply(1, {7}));
    EXPECT_EQ(dev.get_energy_level(), 7u);
    // Write index 2 is the energy read. On this map the energy level sits at 271 and ftime at 272.
    EXPECT_EQ(sent(2), read_request(1, 271, 1));
    bus.line->reply(read_reply(1, {420}));
    EXPECT_EQ(dev.get_ftime(), 420u);
    EXPECT_EQ(sent(3), read_request(1, 272, 1));
    // A name this map lacks fails with ValueError before any request, so the write count must stay
    // where it was.
    const size_t before = bus.writes().size();
    try {
        dev.get_glitch_count();
        ADD_FAILURE() << "no GLITCH_COUNT on this map";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Undefined register name GLITCH_COUNT");
    }
    EXPECT_EQ(bus.writes().size(), before);
}

TEST_F(RiZE1DeviceTest, StateReadsFiveWordsWithTheInternalErrorsInTheirOwnWord) {
    // The five status words are traced as follows. In word 0, 0x0044 sets READY and HT_KICK-OFF.
    // In word 3, 0x0010 sets MODBUS_FRAME_ERROR. In word 4, 0x0002 sets MEMORY_ERROR. Words 1 and
    // 2 are zero, so they set no flags.
    bus.line->reply(read_reply(1, {0x0044, 0, 0, 0x0010, 0x0002}));
    const auto state = dev.get_state();
    EXPECT_EQ(sent(0), read_request(1, 256, 5));
    ASSERT_EQ(state.size(), 31u);
    std::vector<std::string> on;
    // Flags are collected in the order get_state returns them, so the comparison below also checks
    // that order.
    for (const auto& [flag, bit] : state)
        if (bit) on.push_back(flag);
    EXPECT_EQ(on, (std::vector<std::string>{"READY", "HT_KICK-OFF", "MODBUS_FRAME_ERROR", "MEMORY_ERROR"}));
}

}  // namespace
