// The Ri-ZE 2.x driver on a scripted line: setters (the word written or the
// refusal with nothing sent), status flags, table writers and getters.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "devices/rize_device.h"
#include "test_support.h"

namespace {

using namespace devices_test;
using devices::rize_device::RiZE;

// Same fixture as the 1.x tests, but with the 2.x driver over a fresh scripted line per test.
class RiZEDeviceTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    RiZE dev{bus.link.get(), 1, 0x1234};

    Bytes sent(size_t i) const { return bus.writes().at(i).bytes; }
};

// The rows trace the 2.x words. Voltages are tenths rounded: 250 gives 2500 and 155.55 gives 1556.
// 6553.6 would need 65536, which no word holds, so it is refused. set_mode() writes 144, which the
// map renders "Ftime ON Relax OFF". energy_reg, with_relax and pulsed add up to 2 + 32 + 64 = 98.
// Energy levels 15 and 3 give 15 + 768 = 783, with a range of 0..15 here.
struct SetterCase {
    const char* call;
    std::function<void(RiZE&)> run;
    // A value of -1 marks a refusal. The rows show that arguments are checked before the register
    // lookup: set_fan("turbo", 101) reports the level first, and set_output(high, TTL, blink) and
    // set_io7("up") report the bad argument rather than the missing register.
    long reg;  // -1: refused
    long value;
    const char* message;  // when refused
};

// 612 is 2 × 256 + 100, with the level in the low byte, matching set_inputs(5, 48) as 48 × 256 +
// 5. On this generation, sync shift goes unsigned to register 55.
TEST_F(RiZEDeviceTest, SettersWriteTheirRegisterOrRefuseBeforeSending) {
    // clang-format off
    const SetterCase cases[] = {
        {"set_voltage(250)", [](RiZE& d) { d.set_voltage(250); }, 18, 2500, ""},
        {"set_voltage(155.55)", [](RiZE& d) { d.set_voltage(155.55); }, 18, 1556, ""},
        {"set_voltage(6553.6)", [](RiZE& d) { d.set_voltage(6553.6); }, -1, 0, "Unexpected value for voltage parameter"},
        {"set_voltage(-1)", [](RiZE& d) { d.set_voltage(-1); }, -1, 0, "Unexpected value for voltage parameter"},
        {"set_mode()", [](RiZE& d) { d.set_mode(); }, 16, 144, ""},
        {"set_mode(energy_reg, with_relax, pulsed)", [](RiZE& d) { d.set_mode("energy_reg", "with_relax", "pulsed"); },
         16, 2 + 32 + 64, ""},
        {"set_mode(fast)", [](RiZE& d) { d.set_mode("fast"); }, -1, 0, "Unexpected value fast for flash mode parameter"},
        {"set_mode(ftime, max)", [](RiZE& d) { d.set_mode("ftime", "max"); }, -1, 0,
         "Unexpected value max for boost mode parameter"},
        {"set_mode(ftime, ON, on)", [](RiZE& d) { d.set_mode("ftime", "ON", "on"); }, -1, 0,
         "Unexpected value on for simmer mode parameter"},
        {"set_fan(power_regulated, 100)", [](RiZE& d) { d.set_fan("power_regulated", 100); }, 32, 612, ""},
        {"set_fan(level 101, bad mode)", [](RiZE& d) { d.set_fan("turbo", 101); }, -1, 0, "Level parameter > 100%"},
        {"set_fan(turbo)", [](RiZE& d) { d.set_fan("turbo", 50); }, -1, 0, "Unexpected value for mode parameter"},
        {"set_reset_on_failure(50)", [](RiZE& d) { d.set_reset_on_failure(50); }, 39, 50, ""},
        {"set_modbus_addr(247)", [](RiZE& d) { d.set_modbus_addr(247); }, 48, 247, ""},
        {"set_modbus_addr(248)", [](RiZE& d) { d.set_modbus_addr(248); }, -1, 0, "Modbus address shall be in [0..247]"},
        {"set_energy_levels(15, 3)", [](RiZE& d) { d.set_energy_levels(15, 3); }, 49, 15 + 3 * 256, ""},
        {"set_energy_levels(16)", [](RiZE& d) { d.set_energy_levels(16); }, -1, 0,
         "Primary energy level shall be in [0..15]"},
        {"set_energy_levels(1, 16)", [](RiZE& d) { d.set_energy_levels(1, 16); }, -1, 0,
         "Alternate energy level shall be in [0..15]"},
        {"set_inputs(5, 48)", [](RiZE& d) { d.set_inputs(5, 48); }, 62, 48 * 256 + 5, ""},
        {"set_inputs(64)", [](RiZE& d) { d.set_inputs(64); }, -1, 0, "Unexpected value for polarity parameter"},
        {"set_inputs(0, 64)", [](RiZE& d) { d.set_inputs(0, 64); }, -1, 0, "Unexpected value for buffer parameter"},
        {"set_outputs(10)", [](RiZE& d) { d.set_outputs(10); }, 63, 10, ""},
        {"set_triggers(0x1234)", [](RiZE& d) { d.set_triggers(0x1234); }, 67, 0x1234, ""},
        {"set_glitch_filter()", [](RiZE& d) { d.set_glitch_filter(); }, 34, 10, ""},
        {"set_glitch_filter(256)", [](RiZE& d) { d.set_glitch_filter(256); }, -1, 0, "Glitch filter time is out of range"},
        // Registers of the other generation are not written on this one.
        {"set_sync_shift(0, 120)", [](RiZE& d) { d.set_sync_shift(0, 120); }, 55, 120, ""},
        {"set_sync_shift(0, -1)", [](RiZE& d) { d.set_sync_shift(0, -1); }, -1, 0, "Sync shift shall be in [0..65535]"},
        {"set_sync_pulse_time(100)", [](RiZE& d) { d.set_sync_pulse_time(100); }, 56, 100, ""},
        {"set_trigger_delay(5)", [](RiZE& d) { d.set_trigger_delay(5); }, -1, 0,
         "set_trigger_delay has no register on the Ri-ZE 2.x"},
        {"set_output()", [](RiZE& d) { d.set_output(); }, -1, 0, "set_output has no register on the Ri-ZE 2.x"},
        {"set_output(high, TTL, blink)", [](RiZE& d) { d.set_output("high", "TTL", "blink"); }, -1, 0,
         "Unexpected value for mode selection parameter"},
        {"set_io7(up)", [](RiZE& d) { d.set_io7("up"); }, -1, 0, "Unexpected value for polarity parameter"},
        {"set_io7()", [](RiZE& d) { d.set_io7(); }, -1, 0, "set_io7 has no register on the Ri-ZE 2.x"},
    };
    // clang-format on
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.call);
        // The count before each call is the baseline that refusals must keep and accepted calls
        // must grow by exactly one.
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
        // The echo reply is queued first because the line answers from its queue in order, and a
        // function-6 write returns the request unchanged.
        bus.line->reply(single_write(1, 6, c.reg, c.value));
        c.run(dev);
        ASSERT_EQ(bus.writes().size(), before + 1);
        EXPECT_EQ(sent(before), single_write(1, 6, c.reg, c.value));
    }
}

// This driver spells the method set_health_params, yet it sends the same single two-word write at
// 37.
TEST_F(RiZEDeviceTest, HealthParametersGoInOneWriteOfTwoWords) {
    bus.line->reply(multiple_write_reply(1, 37, 2));
    dev.set_health_params(12, 80);
    EXPECT_EQ(sent(0), multiple_write_request(1, 37, {12, 80}));
}

TEST_F(RiZEDeviceTest, StateReadsFiveWordsAndTakesInternalErrorsFromWord4) {
    // Word 0 holds 0x8004, which gives READY and FACTORY_ACCESS. Word 3 holds 0x0020, which is bit
    // 5, MODBUS_CRC_ERROR. Word 4 holds 0x0011, which is bits 0 and 4, VCC_ERROR and
    // INT12V_OUT_OF_RANGE, as the map test's flag positions {4, 0} and {4, 4} say.
    bus.line->reply(read_reply(1, {0x8004, 0, 0, 0x0020, 0x0011}));
    const auto state = dev.get_state();
    EXPECT_EQ(sent(0), read_request(1, 256, 5));
    ASSERT_EQ(state.size(), 34u);
    std::map<std::string, int> on;
    for (const auto& [flag, bit] : state)
        if (bit) on[flag] = 1;
    // A std::map compares the set flags regardless of the order get_state returns them in.
    EXPECT_EQ(on, (std::map<std::string, int>{{"READY", 1},
                                              {"FACTORY_ACCESS", 1},
                                              {"MODBUS_CRC_ERROR", 1},
                                              {"VCC_ERROR", 1},
                                              {"INT12V_OUT_OF_RANGE", 1}}));
}

TEST_F(RiZEDeviceTest, GettersOfThisMap) {
    bus.line->reply(read_reply(1, {0x0007, 0x0001}));
    // Same low-then-high word order at 301 as on the 1.x map: {0x0007, 0x0001} gives 0x10007.
    EXPECT_EQ(dev.get_flash_tube_count(), 0x10007u);
    EXPECT_EQ(sent(0), read_request(1, 301, 2));
    bus.line->reply(read_reply(1, {0x0203}));
    // From 0x0203 only the low byte, 3, is returned; the high byte, 2, is dropped.
    EXPECT_EQ(dev.get_glitch_count(), 3u) << "low byte of 304";
    bus.line->reply(read_reply(1, {0x1A16}));
    // The high byte comes first in the pair: 0x1A16 gives 0x1A then 0x16.
    EXPECT_EQ(dev.get_min_max_temp(), (std::pair<int, int>{0x1A, 0x16}));
    // Names this map lacks fail before anything is sent.
    const size_t before = bus.writes().size();
    // These two getters are the reverse of the 1.x case, since this map has no energy level or
    // ftime register.
    EXPECT_THROW(dev.get_energy_level(), core::ValueError);
    EXPECT_THROW(dev.get_ftime(), core::ValueError);
    EXPECT_EQ(bus.writes().size(), before);
}

TEST_F(RiZEDeviceTest, FtimeTableIsCheckedWholeThenGoesInEightBlocksUpToAFailure) {
    std::vector<long> table(512);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<long>(i);
    // 512 words go out as eight 64-word writes at 1024 + 64 × block. The first three are
    // acknowledged and the fourth is answered with exception code 4 to function 16.
    for (int block = 0; block < 3; ++block) bus.line->reply(multiple_write_reply(1, 1024 + 64 * block, 64));
    bus.line->reply(exception_reply(1, 16, 4));
    // The exception surfaces as IoError and stops the loop, so blocks 4 to 7 are never sent.
    EXPECT_THROW(dev.write_ftime_table(table), core::IoError);
    ASSERT_EQ(bus.writes().size(), 4u) << "blocks 0 to 3 sent, nothing after the refused one";
    // Block 3 covers indexes 192..255 at address 1216, and since table[i] is i, its words are
    // 192..255.
    std::vector<std::uint16_t> block3(table.begin() + 192, table.begin() + 256);
    EXPECT_EQ(sent(3), multiple_write_request(1, 1024 + 192, block3));

    // A table the device cannot take is refused whole, before the first block.
    std::vector<long> late_bad(512, 0);
    // The bad value sits at index 300, after several blocks could have gone out. Nothing is sent
    // because every value is checked before block 0. The allowed range is 0..65535, so both 65536
    // and -1 fail.
    late_bad[300] = 65536;
    std::vector<long> negative(512, 0);
    negative[511] = -1;
    const struct {
        std::vector<long> table;
        const char* error;
    } refused[] = {
        {std::vector<long>(511, 0), "table length error"},
        {std::vector<long>(513, 0), "table length error"},
        {late_bad, "data[300] = 65536 thatis not in range(0, 65536)"},
        {negative, "data[511] = -1 thatis not in range(0, 65536)"},
    };
    for (const auto& r : refused) {
        const size_t before = bus.writes().size();
        try {
            dev.write_ftime_table(r.table);
            ADD_FAILURE() << r.error << ": accepted";
        } catch (const core::ValueError& e) {
            // The error text, including its wording, is matched byte for byte.
            EXPECT_STREQ(e.what(), r.error);
        }
        EXPECT_EQ(bus.writes().size(), before) << r.error;
    }
}

TEST_F(RiZEDeviceTest, EnergyTableIsOneWriteAtItsBase) {
    std::vector<long> table(64);
    // Each level's energy is placed at index 4j and the other three words of each group of four
    // stay zero. The whole 64-word table goes in one function-16 write at 2048.
    for (int j = 0; j < 16; ++j) table[4 * j] = 100 * (j + 1);  // energy of level j at 4j + 0
    bus.line->reply(multiple_write_reply(1, 2048, 64));
    dev.write_energy_table(table);
    std::vector<std::uint16_t> words(table.begin(), table.end());
    EXPECT_EQ(sent(0), multiple_write_request(1, 2048, words));
    // A 63-entry table is refused before sending, so the count stays at the one write above.
    EXPECT_THROW(dev.write_energy_table(std::vector<long>(63)), core::ValueError);
    EXPECT_EQ(bus.writes().size(), 1u);
}

}  // namespace
