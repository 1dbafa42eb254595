// The Morvane driver on a scripted line: setters that write their register
// (the address preset at 17), setters this map has no register for (checked,
// then refused, nothing sent), getters it lacks, and the energy table.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "devices/mv_device.h"
#include "test_support.h"

namespace {

using namespace devices_test;
using devices::MV;

// Each test gets a fresh scripted line and an MV at Modbus address 1, so write counts start at
// zero.
class MVDeviceTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    MV dev{bus.link.get(), 1, 0x1234};

    // Returns the bytes of the i-th frame the driver put on the line.
    Bytes sent(size_t i) const { return bus.writes().at(i).bytes; }
};

// A row either names the register and value one write must carry, or the exact ValueError text for
// a call that must send nothing.
struct SetterCase {
    const char* call;
    std::function<void(MV&)> run;
    long reg;  // -1: refused
    long value;
    const char* message;  // when refused
};

TEST_F(MVDeviceTest, SettersWriteTheirRegisterOrRefuseBeforeSending) {
    // Argument checks run before the "no register" refusal. set_fan("turbo") and
    // set_energy_levels(16) fail on their values, while the default calls fail on the map.
    // set_voltage(250) stores 2500.
    const SetterCase cases[] = {
        {"set_voltage(250)", [](MV& d) { d.set_voltage(250); }, 18, 2500, ""},
        {"set_mode()", [](MV& d) { d.set_mode(); }, 16, 144, ""},
        {"set_mode(energy_reg, OFF, OFF)", [](MV& d) { d.set_mode("energy_reg", "OFF", "OFF"); }, 16, 2, ""},
        {"set_mode(fast)", [](MV& d) { d.set_mode("fast"); }, -1, 0, "Unexpected value fast for flash mode parameter"},
        {"set_reset_on_failure(50)", [](MV& d) { d.set_reset_on_failure(50); }, 39, 50, ""},
        {"set_glitch_filter()", [](MV& d) { d.set_glitch_filter(); }, 34, 10, ""},
        {"set_glitch_filter(256)", [](MV& d) { d.set_glitch_filter(256); }, -1, 0,
         "Glitch filter time is out of range"},
        {"set_modbus_addr(12)", [](MV& d) { d.set_modbus_addr(12); }, 17, 12, ""},
        {"set_modbus_addr(248)", [](MV& d) { d.set_modbus_addr(248); }, -1, 0, "Modbus address shall be in [0..247]"},
        // No register of this map takes these values.
        {"set_fan()", [](MV& d) { d.set_fan(); }, -1, 0, "set_fan has no register on the Morvane"},
        {"set_fan(turbo)", [](MV& d) { d.set_fan("turbo"); }, -1, 0, "Unexpected value for mode parameter"},
        {"set_energy_levels(3)", [](MV& d) { d.set_energy_levels(3); }, -1, 0,
         "set_energy_levels has no register on the Morvane"},
        {"set_energy_levels(16)", [](MV& d) { d.set_energy_levels(16); }, -1, 0,
         "Primary energy level shall be in [0..15]"},
        {"set_trigger_delay(5)", [](MV& d) { d.set_trigger_delay(5); }, -1, 0,
         "set_trigger_delay has no register on the Morvane"},
        {"set_sync_shift(0, 5)", [](MV& d) { d.set_sync_shift(0, 5); }, -1, 0,
         "set_sync_shift has no register on the Morvane"},
        {"set_sync_pulse_time(5)", [](MV& d) { d.set_sync_pulse_time(5); }, -1, 0,
         "set_sync_pulse_time has no register on the Morvane"},
        {"set_inputs(64)", [](MV& d) { d.set_inputs(64); }, -1, 0, "Unexpected value for polarity parameter"},
        {"set_inputs()", [](MV& d) { d.set_inputs(); }, -1, 0, "set_inputs has no register on the Morvane"},
        {"set_outputs()", [](MV& d) { d.set_outputs(); }, -1, 0, "set_outputs has no register on the Morvane"},
        {"set_triggers()", [](MV& d) { d.set_triggers(); }, -1, 0, "set_triggers has no register on the Morvane"},
        {"set_output(high, TTL, blink)", [](MV& d) { d.set_output("high", "TTL", "blink"); }, -1, 0,
         "Unexpected value for mode selection parameter"},
        {"set_output()", [](MV& d) { d.set_output(); }, -1, 0, "set_output has no register on the Morvane"},
        {"set_io7()", [](MV& d) { d.set_io7(); }, -1, 0, "set_io7 has no register on the Morvane"},
    };
    // The write count before each call shows whether that call alone sent anything.
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.call);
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
        // The echo is queued before the call, because the scripted line answers only from what has
        // been queued. A single write's reply repeats its request.
        bus.line->reply(single_write(1, 6, c.reg, c.value));
        c.run(dev);
        ASSERT_EQ(bus.writes().size(), before + 1);
        // The request must match that same echo frame, byte for byte.
        EXPECT_EQ(sent(before), single_write(1, 6, c.reg, c.value));
    }
}

// The two present getters each send one read of one register (279 and 275) and return its word.
// The getters whose register this map lacks throw by name before anything is sent.
TEST_F(MVDeviceTest, GettersOfThisMapAndThoseItLacks) {
    bus.line->reply(read_reply(1, {42}));
    EXPECT_EQ(dev.get_last_flash_energy(), 42u) << "joules";
    EXPECT_EQ(sent(0), read_request(1, 279, 1));
    bus.line->reply(read_reply(1, {300}));
    EXPECT_EQ(dev.get_ftime(), 300u);
    EXPECT_EQ(sent(1), read_request(1, 275, 1));
    const size_t before = bus.writes().size();
    const std::pair<const char*, std::function<void()>> missing[] = {
        {"INPUT_VOLTAGE", [&] { dev.get_input_voltage(); }},
        {"ENERGY_LEVEL", [&] { dev.get_energy_level(); }},
        {"FLASH_ERR_COUNT", [&] { dev.get_flash_error_count(); }},
        {"HEALTH", [&] { dev.get_flash_healt(); }},
    };
    for (const auto& [name, call] : missing) {
        try {
            call();
            ADD_FAILURE() << name;
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Undefined register name ") + name);
        }
    }
    EXPECT_EQ(bus.writes().size(), before) << "nothing sent";
}

TEST_F(MVDeviceTest, EnergyTableAndHealthParameters) {
    std::vector<long> table(64);
    // Only every fourth entry is non-zero (100, 200 up to 1600), so word order in the frame is
    // visible.
    for (int j = 0; j < 16; ++j) table[4 * j] = 100 * (j + 1);
    bus.line->reply(multiple_write_reply(1, 2048, 64));
    dev.write_energy_table(table);
    EXPECT_EQ(sent(0), multiple_write_request(1, 2048, std::vector<std::uint16_t>(table.begin(), table.end())));
    // A 65-value table is refused; the final count of 2 writes shows it sent nothing.
    EXPECT_THROW(dev.write_energy_table(std::vector<long>(65)), core::ValueError);
    bus.line->reply(multiple_write_reply(1, 37, 2));
    // Both health values go in one multiple write starting at register 37.
    dev.set_health_params(12, 80);
    EXPECT_EQ(sent(1), multiple_write_request(1, 37, {12, 80}));
    EXPECT_EQ(bus.writes().size(), 2u);
}

}  // namespace
