/*
 * Checks the Ze-DAD register map returned by zedad_kind(). It covers how many registers, commands
 * and flags the map has, the order of its three register groups and their addresses, and how each
 * register's bit parts fit a 16-bit word. It also checks a few renderings by to_str and the
 * command time-outs. Two helpers find registers in the one shared map by type or by name, and the
 * tests only read that map.
 */
#include "devices/zedad_map.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const devices::DeviceKind& kind = devices::zedad_kind();

// Returns pointers into the shared register list in list order, so the address checks below see
// each group in the order the map stores it.
std::vector<const devices::RegisterDef*> of_type(const std::string& type) {
    std::vector<const devices::RegisterDef*> out;
    for (const auto& r : kind.registers)
        if (r.type == type) out.push_back(&r);
    return out;
}

// Throws std::runtime_error on an unknown name, and gtest reports that as a failure of the test
// with the message.
const devices::RegisterDef& reg(const std::string& name) {
    for (const auto& r : kind.registers)
        if (r.name == name) return r;
    throw std::runtime_error("missing " + name);
}

TEST(ZeDADMap, CountsAndGroupOrder) {
    // ASSERT rather than EXPECT, so the indexing below never runs past a shorter list. The index
    // checks rely on 43 settings at 0 to 42, 51 supervision registers at 43 to 93 and 8 counters
    // at 94 to 101, which add up to 102.
    ASSERT_EQ(kind.registers.size(), 102u);
    EXPECT_EQ(of_type("rw").size(), 43u);
    EXPECT_EQ(of_type("ro").size(), 51u);
    EXPECT_EQ(of_type("diag").size(), 8u);
    EXPECT_EQ(kind.commands.size(), 29u);
    EXPECT_EQ(kind.flags.size(), 24u);
    // Settings, then supervision, then diagnostic counters.
    EXPECT_EQ(kind.registers[0].name, "SERIAL");
    EXPECT_EQ(kind.registers[42].name, "MISC_INPUT_SEL");
    EXPECT_EQ(kind.registers[43].name, "STATUS");
    EXPECT_EQ(kind.registers[93].name, "SYNC_PERIOD");
    EXPECT_EQ(kind.registers[94].name, "BUS_MSG");
    EXPECT_EQ(kind.registers[101].name, "SRV_OVER");
    EXPECT_EQ(kind.commands.front().name, "UNLOCK");
    EXPECT_EQ(kind.commands.back().name, "RELEASE_READY");
}

TEST(ZeDADMap, AddressesRiseWithinEachGroupAndNamesAreUnique) {
    std::set<std::string> names;
    for (const auto& r : kind.registers) EXPECT_TRUE(names.insert(r.name).second) << r.name;
    for (const char* type : {"rw", "ro", "diag"}) {
        const auto regs = of_type(type);
        // LE, not LT, because two registers may share a word: COM_ERRORS and INT_ERRORS take its
        // low and high byte, and 51 supervision registers sit in the 50 addresses 256 to 305.
        for (size_t i = 1; i < regs.size(); ++i) EXPECT_LE(regs[i - 1]->address, regs[i]->address) << regs[i]->name;
    }
    // The access bitmap is 16 words, so 16 × 16 = 128 bits.
    for (const auto* r : of_type("rw")) EXPECT_LT(r->address, 128) << "a right bit for every setting";
    for (const auto* r : of_type("ro")) EXPECT_TRUE(r->address >= 256 && r->address <= 305) << r->name;
    // The counters must use cmd 8 with sub-addresses 11, 12, and so on with no gap, so the 8 of
    // them end at 18.
    int sub = 11;
    for (const auto* r : of_type("diag")) {
        EXPECT_EQ(r->address, sub++);
        EXPECT_EQ(r->cmd, 8);
    }
}

TEST(ZeDADMap, PartsFitTheirWordAndDoNotOverlap) {
    size_t total = 0;
    for (const auto& r : kind.registers) {
        unsigned used = 0;
        for (const auto& p : r.parts) {
            ASSERT_LE(p.position + p.nb_bits, 16) << r.name << " " << p.label;
            // The field is shifted into place: 4 bits at position 8 give 0x0F00. A mask that meets
            // an earlier one means two parts share a bit.
            const unsigned mask = ((1u << p.nb_bits) - 1) << p.position;
            EXPECT_EQ(used & mask, 0u) << r.name << " " << p.label;
            used |= mask;
            // Each dictionary value must fit its field: with 3 bits, at most 7.
            for (const auto& [text, value] : p.dict) EXPECT_LT(value, 1 << p.nb_bits) << r.name << " " << text;
        }
        total += r.parts.size();
    }
    EXPECT_EQ(total, 45u);
    EXPECT_EQ(reg("DATE_CODE").parts[1].list.size(), 100u);
    EXPECT_EQ(reg("DATE_CODE").parts[0].range, (std::pair<int, int>{1, 52}));
}

TEST(ZeDADMap, FlagBitsAndSharedWords) {
    size_t bits = 0;
    for (const auto& r : kind.registers) bits += r.bitfield.size();
    EXPECT_EQ(bits, 53u);
    EXPECT_EQ(reg("STATUS").bitfield.back(), (devices::Bit{"Factory access", 15, "VERT"}));
    EXPECT_EQ(reg("COM_ERRORS").size, "8lsb");
    EXPECT_EQ(reg("INT_ERRORS").size, "8msb");
    EXPECT_EQ(reg("FLASH_VOLTAGES").size, "32");
    EXPECT_EQ(reg("FIRST_EMPTY_AREA").size, "8msb");
    EXPECT_EQ(reg("SW_ID").to_str(2248), "Boot 2.00");
    EXPECT_EQ(reg("SW_ID").to_str(1224), "ZeDAD 2.00");
    EXPECT_EQ(reg("HW_REV").to_str(1280), "E.00");
    // 246 read as a signed byte is 246 − 256 = −10.
    EXPECT_EQ(reg("MIN_TEMP").to_str(246), "-10°C");
    EXPECT_EQ(reg("MAX_TEMP").to_str(246), "-10°C");
    EXPECT_EQ(reg("RST_SRC").to_str(12), "12");
    // 25645 = 100 × 256 + 45: the high byte gives 100W and the low byte gives 45°C.
    EXPECT_EQ(reg("POWER_LIMITS").to_str(25645), "45°C 100W");
}

TEST(ZeDADMap, CommandTimeoutsAndCoils) {
    std::map<std::string, std::optional<double>> timeouts;
    for (const auto& c : kind.commands) {
        timeouts[c.name] = c.timeout;
        EXPECT_LT(c.address, 64) << c.name;
        EXPECT_EQ(c.access, "MANAGED");
    }
    EXPECT_EQ(timeouts["SAVE_SETTINGS"], 2.0);
    EXPECT_EQ(timeouts["SAVE_ACCESS"], 1.0);
    EXPECT_EQ(timeouts["SAVE_TABLES"], 0.5);
    EXPECT_EQ(timeouts["ERASE_NVPM"], 3.0);
    EXPECT_EQ(timeouts["CLR_COUNTERS"], 0.2);
    EXPECT_EQ(timeouts["CLR_TUBE_COUNT"], 0.2);
    EXPECT_EQ(timeouts["RESET"], std::nullopt);
}

}  // namespace
