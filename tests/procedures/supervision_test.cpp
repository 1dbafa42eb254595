// Supervision reading and access decoding as the main window applies them.
#include "procedures/supervision.h"

#include "tests/procedures/sim_device.h"

#include "configs/configurations.h"
#include "procedures/register_lists.h"

#include <map>

namespace {

using procedures_test::SimDeviceTest;

// Only the name, address and size are set, which is all that block planning and access decoding
// read here.
devices::Register reg_at(int address, const char* size, const char* name = "R") {
    devices::RegisterDef def;
    def.name = name;
    def.address = address;
    def.size = size;
    return devices::Register(def);
}

TEST(BlockPlan, SpansToTheLastWordOfTheFurthestRegister) {
    const struct {
        std::vector<std::pair<int, const char*>> regs;  // address, size
        // The count runs from the lowest address to the last word of the furthest register. For
        // example, 16 at 256 with 32 at 270 ends at 271, so the count is 16; a 64-bit register at
        // 270 ends at 273, so 18; 8lsb and 8msb share word 259, so 257 to 259 gives 3; 273 lies
        // inside 272's 32 bits, so 2.
        long first, count;
        // clang-format off
    } cases[] = {
        {{{256, "16"}, {270, "16"}}, 256, 15},
        {{{256, "16"}, {270, "32"}}, 256, 16},
        {{{270, "64"}, {256, "16"}}, 256, 18},
        {{{259, "8lsb"}, {259, "8msb"}, {257, "16"}}, 257, 3},
        {{{272, "32"}, {273, "16"}}, 272, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<devices::Register> regs;
        for (const auto& [address, size] : c.regs) regs.push_back(reg_at(address, size));
        std::vector<devices::Register*> pointers;
        // The pointers are taken only after every push_back, because growing the vector could move
        // the registers they point to.
        for (devices::Register& r : regs) pointers.push_back(&r);
        const procedures::BlockPlan plan = procedures::plan_block(pointers);
        EXPECT_EQ(plan.first, c.first);
        EXPECT_EQ(plan.count, c.count);
    }
}

TEST_F(SimDeviceTest, SupervisionIsOneRequestSlicedBySize) {
    start_device();
    const configs::Configuration& config = configs::zedad_customer_config();
    const std::vector<devices::Register*> regs =
        procedures::build_object_list(config.supervision_reg_list, device().reg_list);
    // Every word but STATUS gets a known value; TEMPERATURE one out of range.
    const procedures::BlockPlan plan = procedures::plan_block(regs);
    std::map<long, std::uint16_t> words;
    for (long a = plan.first + 1; a < plan.first + plan.count; ++a) {
        // Each word depends on its address, so a register sliced at the wrong offset reads a
        // different value.
        words[a] = static_cast<std::uint16_t>(0x0100 + 3 * a);
        simulator().set_holding_register(static_cast<std::uint16_t>(a), words[a]);
    }
    words[address_of("TEMPERATURE")] = 60;
    simulator().set_holding_register(address_of("TEMPERATURE"), 60);
    // UNLOCK with the test key is what the reading later reports as factory_access true.
    device().execute_cmd("UNLOCK", procedures_test::test_key);
    // The frames are cleared so only the supervision read is counted, and it must be a single
    // request.
    sent_frames.clear();

    const procedures::SupervisionReading reading = procedures::read_supervision(device(), regs, {device().kind()});

    ASSERT_TRUE(reading.outcome);
    EXPECT_EQ(sent_frames.size(), 1u);
    ASSERT_EQ(reading.registers.size(), regs.size());
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const devices::Register& reg = *regs[i];
        if (reg.name == "STATUS") continue;
        std::vector<std::uint16_t> own;
        for (int w = 0; w < reg.word_count(); ++w) own.push_back(words.at(reg.address + w));
        const std::uint64_t expected = reg.assemble(own);
        EXPECT_EQ(reading.registers[i].value, expected) << reg.name;
        // Bitfield registers get no text, and every other register gets its formatted value.
        EXPECT_EQ(reading.registers[i].text, reg.pformat == "bitfield" ? "" : reg.to_str(expected)) << reg.name;
        EXPECT_EQ(reading.registers[i].acceptable, reg.name != "TEMPERATURE") << reg.name;
    }
    EXPECT_EQ(reading.factory_access, std::optional<bool>(true));
    EXPECT_EQ(reading.bootloader, std::optional<bool>(false));

    simulator().set_silent(true);
    // A silent simulator and a 10 ms time-out make the read fail quickly.
    reconnect(0.01);
    // The reconnect builds a new device: its rows, not the old ones, are read.
    const std::vector<devices::Register*> new_regs =
        procedures::build_object_list(config.supervision_reg_list, device().reg_list);
    const procedures::SupervisionReading failed = procedures::read_supervision(device(), new_regs, {device().kind()});
    EXPECT_FALSE(failed.outcome);
    // A failed read returns no registers at all, not stale values.
    EXPECT_TRUE(failed.registers.empty());
    EXPECT_TRUE(log->has(logging::ERROR, "Modbus read registers failed: Empty frame"));
}

TEST(AccessDecoding, RightsOfRowsAndCommands) {
    // A default driver with no link is enough, since decoding reads only the bitmap and the names.
    devices::ZeDAD device;
    std::vector<devices::Register> extra = {reg_at(0, "16", "AT_0"), reg_at(1, "16", "AT_1"),
                                            reg_at(130, "16", "BEYOND")};
    std::vector<devices::Register*> rows;
    for (devices::Register& r : extra) rows.push_back(&r);
    std::vector<std::uint16_t> bitmap(16, 0);
    // Bit 0 grants the register at address 0. Word 8, bit 3 is bit 131, which is 128 plus coil 3.
    bitmap[0] = 0x0001;
    bitmap[8] = 0x0008;  // coil 3: CLEAR

    const procedures::AccessStates states =
        procedures::decode_access(device, bitmap, rows, {"CLEAR", "FLASH", "NO_SUCH_COMMAND"});

    // BEYOND at 130 falls among the command bits, which start at 128, so no right is decoded for
    // it, and an unknown command name likewise gets none.
    EXPECT_EQ(states.registers, (std::vector<std::optional<bool>>{true, false, std::nullopt}));
    EXPECT_EQ(states.commands, (std::vector<std::optional<bool>>{true, false, std::nullopt}));
}

}  // namespace
