// The Ri-ZE 2.x map against the device's own tables: counts, order, shared
// views and the records whose formats are easy to get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "devices/rize_device.h"
#include "devices/rize_map.h"

namespace {

using devices::RegisterDef;
using devices::rize2_kind;

// Linear search by name that throws when nothing matches, so a misspelt name fails the test with
// an exception instead of reading a wrong record.
const RegisterDef& reg(const std::string& name) {
    for (const auto& r : rize2_kind().registers)
        if (r.name == name) return r;
    throw std::runtime_error("no register " + name);
}

TEST(RiZE2Map, CountsOfEveryTable) {
    const auto& kind = rize2_kind();
    std::map<std::string, int> by_type;
    std::set<std::string> with_parts, with_bits;
    std::size_t parts = 0, bits = 0;
    for (const auto& r : kind.registers) {
        ++by_type[r.type];
        parts += r.parts.size();
        bits += r.bitfield.size();
        if (!r.parts.empty()) with_parts.insert(r.name);
        if (!r.bitfield.empty()) with_bits.insert(r.name);
    }
    // 46 rw + 78 ro + 8 diag = 132 registers.
    EXPECT_EQ(kind.registers.size(), 132u);
    EXPECT_EQ(by_type["rw"], 46);
    EXPECT_EQ(by_type["ro"], 78);
    EXPECT_EQ(by_type["diag"], 8);
    // 67 parts spread over 21 registers, and 91 bit labels over 10 registers.
    EXPECT_EQ(parts, 67u);
    EXPECT_EQ(with_parts.size(), 21u);
    EXPECT_EQ(bits, 91u);
    EXPECT_EQ(with_bits.size(), 10u);
    EXPECT_EQ(kind.flags.size(), 34u);
    EXPECT_EQ(kind.commands.size(), 51u);
}

TEST(RiZE2Map, OrderFollowsTheDevice) {
    const auto& r = rize2_kind().registers;
    auto name_at = [&](std::size_t i) { return r.at(i).name; };
    EXPECT_EQ(name_at(0), "SERIAL");
    EXPECT_EQ(name_at(45), "MISC_INPUT_SEL");
    EXPECT_EQ(name_at(46), "STATUS");
    EXPECT_EQ(name_at(123), "SPARE[0:3]");
    EXPECT_EQ(name_at(124), "BUS_MSG");
    EXPECT_EQ(name_at(131), "SRV_OVER");
    // Settings are written in map order, which is address order here.
    std::vector<int> rw;
    // The rw addresses must be non-decreasing in map order, since settings are written in that
    // order.
    for (const auto& x : r)
        if (x.type == "rw") rw.push_back(x.address);
    EXPECT_TRUE(std::is_sorted(rw.begin(), rw.end()));

    // Index 30 is RELEASE_READY and index 31 is LINK_CORRUPT_CRC, which pins the boundary between
    // those two commands.
    const auto& c = rize2_kind().commands;
    EXPECT_EQ(c.front().name, "UNLOCK");
    EXPECT_EQ(c.at(30).name, "RELEASE_READY");
    EXPECT_EQ(c.at(31).name, "LINK_CORRUPT_CRC");
    EXPECT_EQ(c.back().name, "HT_NO_ACK");
}

TEST(RiZE2Map, ViewsOfSharedWords) {
    struct View {
        const char* name;
        int address;
        const char* size;
        const char* format;
        const char* unit;
    };
    // Several names read the same address. At 259, COM_ERRORS and INT_ERRORS split the word into
    // low and high bytes. At 277 the word is read as 32 bits two ways, or 16 bits as PRE_VOLTAGE.
    // At 310 it is read at 16, 32 and 64 bits.
    const View views[] = {
        {"COM_ERRORS", 259, "8lsb", "bitfield", ""},
        {"INT_ERRORS", 259, "8msb", "bitfield", ""},
        {"HT_STATUS", 263, "16", "bitfield", ""},
        {"HT_COM_ERRORS", 263, "16", "bitfield", ""},
        {"ENERGY_LEVELS", 271, "32", "4xdec8_rev", ""},
        {"FLASH_VOLTAGES", 277, "32", "2xdec16/10", "V"},
        {"FLASH_VOLTAGES_B", 277, "32", "dec", ""},
        {"PRE_VOLTAGE", 277, "16", "/10", "V"},
        {"FTIME[0:3]", 305, "64", "4xdec16_rev", "µs"},
        {"ENERGY[0]", 310, "16", "dec", "µs"},
        {"ENERGY[0:1]", 310, "32", "2x/100", "J"},
        {"ENERGY[0:3]", 310, "64", "4x/100_rev", "J"},
        {"SPARE[0:3]", 320, "64", "4xdec16_rev_just", ""},
        {"TUBE_COUNT", 301, "32", "dec", ""},
        {"MISC_INPUT_SEL", 68, "16", "alt_input_select", ""},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        const auto& r = reg(v.name);
        EXPECT_EQ(r.address, v.address);
        EXPECT_EQ(r.size, v.size);
        EXPECT_EQ(r.pformat, v.format);
        EXPECT_EQ(r.unit, v.unit);
    }
}

TEST(RiZE2Map, RecordsShowTheDevicesTexts) {
    // 1226 is 1 << 10 | 202 and 2250 is 2 << 10 | 202. The revision 202 renders as "2.02" under
    // each register's own name.
    EXPECT_EQ(reg("BT_SW_ID").to_str(1226), "RiZE 2.02");
    EXPECT_EQ(reg("BT_SW_ID").to_str(2 << 10 | 3), "Boot 0.03");
    EXPECT_EQ(reg("HT_SW_ID").to_str(2250), "Boot_HT 2.02");
    EXPECT_EQ(reg("HT_SW_ID").to_str(0), "Unknow 0.00");
    EXPECT_EQ(reg("HT_RST_SRC").to_str(1), reg("BT_RST_SRC").to_str(1));
    EXPECT_EQ(reg("HW_REV").to_str(1026), "D.02");
    // "2x/100" has no renderer of its own: the bare number, no unit.
    EXPECT_EQ(reg("ENERGY[0:1]").to_str(0x00C80064), std::to_string(0x00C80064));
    // The four words 0x0064, 0x00C8, 0x012C and 0x0190 are 100, 200, 300 and 400. Divided by 100
    // they give 1.00 to 4.00, with the low word printed first.
    EXPECT_EQ(reg("ENERGY[0:3]").to_str(0x0190012C00C80064ULL), "1.00J  2.00J  3.00J  4.00J");
    EXPECT_EQ(reg("MODE").to_str(144), "Ftime ON Relax OFF");
    EXPECT_EQ(reg("MISC_INPUT_SEL").to_str(7), "  1  ");
    // Here the high word comes first: 2400 and 2500 in tenths become "240.0V" then "250.0V".
    EXPECT_EQ(reg("FLASH_VOLTAGES").to_str(2400u << 16 | 2500u), "240.0V  250.0V");
}

TEST(RiZE2Map, PartsWithTheirOwnValueTables) {
    const auto& preset1 = reg("ENERGY_LV_PRESET_1").parts.at(0).dict;
    const auto& preset2 = reg("ENERGY_LV_PRESET_2").parts.at(0).dict;
    // Preset 1 puts "Hardware selection" last at 16, whereas preset 2 puts it at 0 and treats 16
    // as a plain level.
    EXPECT_EQ(preset1.back(), (std::pair<std::string, int>{"Hardware selection", 16}));
    EXPECT_EQ(preset2.front(), (std::pair<std::string, int>{"0 : Hardware selection", 0}));
    EXPECT_EQ(preset2.back(), (std::pair<std::string, int>{"16", 16}));
    EXPECT_EQ(reg("MISC_INPUT_SEL").parts.at(0).dict, devices::rize_device::RiZE::alt_input_dict());
    // Part indexes follow the register layout: part 10 is input 5's buffer with the 12 V table and
    // part 9 is input 4's with the 5 V table.
    EXPECT_EQ(reg("INPUTS_CONF").parts.at(10).dict, devices::input_12V_buffer_dict()) << "input 5 buffer";
    EXPECT_EQ(reg("INPUTS_CONF").parts.at(9).dict, devices::input_5V_buffer_dict()) << "input 4 buffer";
    EXPECT_EQ(reg("OUTPUTS_CONF").parts.at(1).dict.back().first, "Acknoledge");
    EXPECT_EQ(reg("FAN_SETTINGS").parts.at(0).pformat, "dict");
    EXPECT_EQ(reg("FLASH_CURRENT").parts.at(0).pformat, "x10");
    EXPECT_EQ(reg("DATE_CODE").parts.at(1).list.size(), 100u);
}

TEST(RiZE2Map, KeptQuirksOfTheDevice) {
    auto flag = [](const std::string& name) {
        for (const auto& [n, pos] : rize2_kind().flags)
            if (n == name) return pos;
        throw std::runtime_error("no flag " + name);
    };
    // The firmware reports the internal errors in word 4 and the Modbus
    // errors one bit lower than the map's bit list says.
    EXPECT_EQ(flag("VCC_ERROR"), (devices::FlagPos{4, 0}));
    EXPECT_EQ(flag("INT12V_OUT_OF_RANGE"), (devices::FlagPos{4, 4}));
    // Word 3 bit 5 is the bit set by 0x0020 in the 2.x state test, whereas the COM_ERRORS bitfield
    // lists the same error at position 6.
    EXPECT_EQ(flag("MODBUS_CRC_ERROR"), (devices::FlagPos{3, 5}));
    const auto& com = reg("COM_ERRORS").bitfield;
    EXPECT_TRUE(std::any_of(com.begin(), com.end(),
                            [](const auto& b) { return b.label == "Modbus CRC error" && b.position == 6; }));
    // Labels are compared exactly as the map holds them, character for character.
    EXPECT_EQ(reg("CONFIG_ERRORS").bitfield.at(1).label, "Hard. param error");
    EXPECT_EQ(reg("FLASH_ERR_COUNT").label, "Flash errror count");
}

TEST(RiZE2Map, FactoryCommandsHaveNoAccessRight) {
    const auto& kind = rize2_kind();
    // Each access word covers 16 commands, so rights exist only for command addresses below 16 ×
    // cmd_access_size.
    const int command_rights = 16 * kind.layout.cmd_access_size;
    int factory = 0, ht = 0;
    for (const auto& c : kind.commands) {
        SCOPED_TRACE(c.name);
        if (c.access == "FACTORY") {
            ++factory;
            // Factory commands lie in the gap from the first address without a right up to 69.
            // Managed commands all lie below that first address.
            EXPECT_GE(c.address, command_rights);
            EXPECT_LE(c.address, 69);
        } else {
            EXPECT_EQ(c.access, "MANAGED");
            EXPECT_LT(c.address, command_rights);
        }
        ht += c.name.rfind("HT_", 0) == 0;
    }
    EXPECT_EQ(factory, 7);
    EXPECT_EQ(ht, 13);
}

TEST(RiZE2Map, LayoutOfTablesAndFirmware) {
    const auto& kind = rize2_kind();
    // These bases and sizes are the ones the 2.x table tests write to: 512 words at 1024 and 64 at
    // 2048.
    EXPECT_EQ(kind.layout.ftime_base_addr, 1024);
    EXPECT_EQ(kind.layout.ftime_size, 512);
    EXPECT_EQ(kind.layout.energy_base_addr, 2048);
    EXPECT_EQ(kind.layout.energy_size, 64);
    EXPECT_EQ(kind.sw_id_register, "BT_SW_ID");
    EXPECT_EQ(kind.firmware.ht_record_register, 61441);
    // Because final_error_has_text is false, the high-speed failure's message starts with "Record
    // " and says where the transfer stopped.
    EXPECT_FALSE(kind.firmware.final_error_has_text);
}

}  // namespace
