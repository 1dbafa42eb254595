// The Ri-ZE 1.x and Morvane maps against the devices' own tables: counts,
// order, the records whose formats are easy to get wrong, and the texts the
// register edit dialog offers.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/mv_map.h"
#include "devices/rize1_map.h"

namespace {

using devices::DeviceKind;
using devices::RegisterDef;

// Checks the Ri-ZE 1.x and Morvane register maps as data, with no device involved. It covers
// counts by register type, the order of records, addresses that differ between kinds, how raw
// values are shown as text, and the exact texts each part's dictionary offers. reg finds a record
// by name in a kind's registers. It returns the first match and throws std::runtime_error when no
// record has that name. Every test reads the maps through it or through DeviceKind fields
// directly.
const RegisterDef& reg(const DeviceKind& kind, const std::string& name) {
    for (const auto& r : kind.registers)
        if (r.name == name) return r;
    throw std::runtime_error("no register " + name);
}

// Holds the expected figures for one kind. parts and bits are sums over all registers, and
// first_ro and last_ro name the two ends of the read-only run.
struct Counts {
    const DeviceKind& kind;
    std::size_t registers, rw, ro, parts, bits, flags, commands;
    const char* first_ro;
    const char* last_ro;
};

TEST(TubeMaps, CountsAndOrder) {
    const Counts kinds[] = {
        {devices::rize1_kind(), 96, 35, 53, 15, 83, 31, 48, "STATUS", "SPARE[7]"},
        {devices::mv_kind(), 70, 23, 39, 17, 51, 27, 29, "STATUS", "SPARE[0:3]"},
    };
    for (const Counts& c : kinds) {
        SCOPED_TRACE(c.kind.name);
        std::size_t rw = 0, ro = 0, diag = 0, parts = 0, bits = 0;
        // Each register counts toward rw, ro or diag by its type text, while the part and bitfield
        // sizes add up across all records.
        for (const auto& r : c.kind.registers) {
            rw += r.type == "rw";
            ro += r.type == "ro";
            diag += r.type == "diag";
            parts += r.parts.size();
            bits += r.bitfield.size();
        }
        EXPECT_EQ(c.kind.registers.size(), c.registers);
        EXPECT_EQ(rw, c.rw);
        EXPECT_EQ(ro, c.ro);
        EXPECT_EQ(diag, 8u);
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(c.kind.flags.size(), c.flags);
        EXPECT_EQ(c.kind.commands.size(), c.commands);
        // The map holds all rw records first, then the ro records, then the eight diag ones. For
        // the 1.x, 35 + 53 + 8 = 96, so index 35 is STATUS and index 87 is SPARE[7]. For the
        // Morvane, the same ends fall at indexes 23 and 61.
        EXPECT_EQ(c.kind.registers.at(c.rw).name, c.first_ro);
        EXPECT_EQ(c.kind.registers.at(c.rw + c.ro - 1).name, c.last_ro);
        EXPECT_EQ(c.kind.registers.front().name, "SERIAL");
        EXPECT_EQ(c.kind.registers.back().name, "SRV_OVER");
        // Settings are written in map order, which is address order.
        std::vector<int> rw_addresses;
        for (const auto& r : c.kind.registers)
            if (r.type == "rw") rw_addresses.push_back(r.address);
        EXPECT_TRUE(std::is_sorted(rw_addresses.begin(), rw_addresses.end()));
        for (const auto& cmd : c.kind.commands) EXPECT_EQ(cmd.access, "MANAGED") << cmd.name;
    }
}

// Holds one register value and the exact text to_str must produce for it.
struct Shown {
    const DeviceKind& kind;
    const char* reg;
    std::uint64_t value;
    const char* text;
};

TEST(TubeMaps, ValuesShowAsTheDeviceMeansThem) {
    // These cases cover signed and scaled formats. 65535 as a 16-bit word is -1, and 200 as a
    // signed byte is 200 - 256 = -56. The 1.x energy is in hundredths, so 1234 shows as 12.34J,
    // while the Morvane shows joules unchanged. The Morvane MODE shows three part texts separated
    // by blanks, and a value missing from the first part's list, such as 1, shows as its number.
    const Shown cases[] = {
        {devices::rize1_kind(), "SYNC_SHIFT", 65535, "-1"},
        {devices::rize1_kind(), "OVERTEMP_TH", 200, "-56°C"},
        {devices::rize1_kind(), "MODE", 1, "1"},
        {devices::rize1_kind(), "FLASH_ENERGY", 1234, "12.34J"},
        {devices::mv_kind(), "MODE", 144, "Ftime ON OFF"},
        {devices::mv_kind(), "MODE", 1, "1 OFF OFF"},
        {devices::mv_kind(), "FLASH_ENERGY", 42, "42J"},
        {devices::mv_kind(), "MAX_ENERGY", 90, "90J"},
        {devices::mv_kind(), "ENERGY", 50, "50J"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.kind.name + " " + c.reg);
        EXPECT_EQ(reg(c.kind, c.reg).to_str(c.value), c.text);
    }
}

TEST(TubeMaps, AddressesThatDifferBetweenTheKinds) {
    const auto& r1 = devices::rize1_kind();
    // size is compared as the text "16", not as a number.
    EXPECT_EQ(reg(r1, "COM_ERRORS").size, "16");
    EXPECT_EQ(reg(r1, "INT_ERRORS").address, 260);
    EXPECT_EQ(reg(r1, "HT_COM_ERRORS").address, 264);
    EXPECT_EQ(reg(r1, "MODBUS_ADDRESS").size, "16");
    EXPECT_EQ(reg(r1, "MODBUS_ADDRESS").address, 270);
    const auto& mv = devices::mv_kind();
    // The Morvane keeps its Modbus address preset at holding register 17, which the simulator test
    // also checks after set_modbus_addr(12).
    EXPECT_EQ(reg(mv, "MODBUS ADD PRESET").address, 17);
    EXPECT_EQ(mv.layout.ftime_size, 0) << "no flash-time table";
    EXPECT_EQ(mv.layout.energy_base_addr, 2048);
    // The identity record differs by kind: SW_ID on the Morvane and BT_SW_ID on the 1.x. These are
    // the names the simulator tests read with get_str.
    EXPECT_EQ(mv.sw_id_register, "SW_ID");
    EXPECT_EQ(r1.sw_id_register, "BT_SW_ID");
}

// The register edit dialog offers the texts of each part; the 1.x MODE has
// one part covering the mode number, so that "Bursts" can be chosen by name.
TEST(TubeMaps, PartTextsLetterForLetter) {
    const auto& mode = reg(devices::rize1_kind(), "MODE");
    // MODE is a list format with a single part at position 0, whose dict is an ordered list of
    // text and value pairs.
    EXPECT_EQ(mode.pformat, "list");
    ASSERT_EQ(mode.parts.size(), 1u);
    EXPECT_EQ(mode.parts[0].position, 0);
    const devices::ValueDict modes = {{"Fixed ftime", 0}, {"Bursts", 1}, {"Energy regulation", 2}};
    EXPECT_EQ(mode.parts[0].dict, modes);

    const auto& io7 = reg(devices::rize1_kind(), "IO7_CONF");
    // Texts are compared letter for letter, including the doubled blank.
    EXPECT_EQ(io7.parts.at(0).dict.at(0).first, "Active  high (open state)") << "two blanks";
    const auto& io5 = reg(devices::rize1_kind(), "IO5_CONF");
    EXPECT_EQ(io5.parts.at(0).dict.at(1), (std::pair<std::string, int>{"Active low / Falling edge", 1}));
    const auto& preset = reg(devices::rize1_kind(), "ENERGY_LV_PRESET");
    // ENERGY_LV_PRESET has at least two parts. The first list starts with the hardware choice and
    // the second list ends at 16.
    EXPECT_EQ(preset.parts.at(0).dict.front().first, "0 : Hardware selection");
    EXPECT_EQ(preset.parts.at(1).dict.back(), (std::pair<std::string, int>{"16", 16}));

    const auto& mv_mode = reg(devices::mv_kind(), "MODE");
    ASSERT_EQ(mv_mode.parts.size(), 3u) << "no simmer part";
    // Only 0 and 2 appear in the first part's list, which is why the value 1 shows as "1 OFF OFF"
    // in the values test.
    EXPECT_EQ(mv_mode.parts[0].dict, (devices::ValueDict{{"Ftime", 0}, {"Reg.", 2}}));
    const auto& cmds = devices::rize1_kind().commands;
    // Command names may contain a blank, as "HT_STACK UD" does.
    EXPECT_TRUE(std::any_of(cmds.begin(), cmds.end(), [](const auto& c) { return c.name == "HT_STACK UD"; }));
}

}  // namespace
