// The simulated Ri-ZE 2.x, request by request: its two processors and the
// HT relay, the tube and its charger, the tables and the factory commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/hex_record.h"
#include "slave_bench.h"

namespace {

using sim::HtState;
using sim_test::SlaveBench;
namespace ex = sim::exception_code;

// The register that takes HT hex records. The Ri-ZE persistence test writes its records to the
// same number.
constexpr std::uint16_t ht_record_reg = 61441;

// All three HT delays are zero, so relay transitions finish at once. `no_ht` makes the HT
// processor absent, and `boot_rev`, when set, replaces BT's bootloader revision.
sim::ModelConfig quick(bool no_ht = false, std::optional<std::uint16_t> boot_rev = std::nullopt) {
    sim::ModelConfig c = SlaveBench::config();
    c.ht_start_time = c.ht_switch_time = c.ht_record_time = std::chrono::milliseconds(0);
    c.no_ht = no_ht;
    c.bt_boot_revision = boot_rev;
    return c;
}

struct RiZEBench : SlaveBench {
    // Passing `memory` lets a test start from a changed copy of another bench's saved state.
    explicit RiZEBench(sim::ModelConfig c = quick(), std::optional<sim::NonVolatile> memory = std::nullopt)
        : SlaveBench(sim::rize2_profile(), c, std::move(memory)) {}

    // Each record of the file as the driver sends it, to `reg`; the first refusal, 0 when all went in.
    std::uint8_t send_file(const std::vector<std::string>& lines, std::uint16_t reg) {
        // Bytes are packed as in the persistence test: a leading character is skipped, hex pairs
        // are parsed, and an odd count gets a 0 pad. Five bytes therefore give six, which make
        // three words. Sending stops at the first nonzero exception code, so no later record
        // reaches the device.
        for (const auto& line : lines) {
            std::vector<std::uint16_t> words;
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 1; i + 1 < line.size(); i += 2)
                bytes.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
            if (bytes.size() % 2) bytes.push_back(0);
            for (std::size_t i = 0; i < bytes.size(); i += 2) words.push_back(bytes[i] << 8 | bytes[i + 1]);
            if (auto code = write_many(reg, words)) return code;
        }
        return 0;
    }
    // Voltage is written in tenths of a volt, so 288 V becomes 2880. The flash time is written as
    // given in µs. A failed UNLOCK or write is only reported, and FLASH is still sent; its code is
    // what the function returns.
    std::uint8_t flash_with(double volts, std::uint16_t ftime_us) {
        EXPECT_EQ(command("UNLOCK"), 0);
        EXPECT_EQ(write(map.address("TARGET_VOLT."), static_cast<std::uint16_t>(volts * 10)), 0);
        EXPECT_EQ(write(map.address("FTIME_PRESET"), ftime_us), 0);
        return command("FLASH");
    }
};

TEST(RiZE2Model, FreshDeviceRunsBothApplications) {
    RiZEBench bench;
    EXPECT_EQ(bench.value("BT_SW_ID"), 1226u);
    EXPECT_EQ(bench.value("HT_SW_ID"), 1226u);
    EXPECT_TRUE(bench.status("HT started"));
    EXPECT_TRUE(bench.status("Ready"));
    EXPECT_EQ(bench.model.ht_state(), HtState::application);
    EXPECT_EQ(bench.value("HT_VOLTAGE"), 2500u) << "the bank at its target, in tenths of a volt";
}

TEST(RiZE2Model, HtIsProgrammedThroughBtsBootloader) {
    RiZEBench bench;
    const auto lines = sim::make_firmware_hex(100, 0x4000, 7);
    // This is the first data record: in an Intel HEX line, characters 7–8 hold the record type,
    // and "00" means data.
    const std::string data_line =
        *std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.substr(7, 2) == "00"; });
    // Records are for HT's bootloader only.
    EXPECT_EQ(bench.send_file({data_line}, ht_record_reg), ex::illegal_address) << "BT's application";
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    ASSERT_EQ(bench.command("BOOTLOADER"), 0);
    EXPECT_EQ(bench.model.ht_state(), HtState::off) << "BT's bootloader leaves HT off";
    EXPECT_EQ(bench.value("HT_SW_ID"), 0u);
    ASSERT_EQ(bench.command("START_HT"), 0);
    EXPECT_EQ(bench.value("HT_SW_ID"), 1226u) << "HT runs its valid application";
    EXPECT_EQ(bench.command("HT_ERASE_NVPM"), ex::device_failure) << "only HT's bootloader erases";
    ASSERT_EQ(bench.command("HT_BOOTLOADER"), 0);
    EXPECT_EQ(bench.value("HT_SW_ID"), 2250u);
    EXPECT_TRUE(bench.value("HT_STATUS") & bench.map.flag_mask("HT_STATUS", "Bootloader"));
    EXPECT_EQ(bench.send_file({data_line}, ht_record_reg), ex::device_failure) << "not erased";
    ASSERT_EQ(bench.command("HT_ERASE_NVPM"), 0);
    EXPECT_FALSE(bench.model.saved().programs.at(sim::Processor::ht).valid);
    ASSERT_EQ(bench.send_file(lines, ht_record_reg), 0);
    EXPECT_TRUE(bench.model.saved().programs.at(sim::Processor::ht).valid);
    EXPECT_EQ(bench.model.saved().programs.at(sim::Processor::ht).image, sim::image_from_hex_lines(lines));
    EXPECT_TRUE(bench.model.saved().programs.at(sim::Processor::bt).valid) << "BT's program untouched";
    ASSERT_EQ(bench.command("APP"), 0);
    EXPECT_EQ(bench.model.ht_state(), HtState::application) << "BT's application starts HT again";
}

TEST(RiZE2Model, HtWithoutProgramStartsInItsBootloader) {
    // The saved state is taken from a throwaway bench, with only HT's program marked invalid. HT
    // must then come up reporting the same SW id as HT's bootloader does above, and refuse HT_APP.
    sim::NonVolatile memory = RiZEBench().model.saved();
    memory.programs[sim::Processor::ht].valid = false;
    RiZEBench bench(quick(), memory);
    EXPECT_EQ(bench.value("HT_SW_ID"), 2250u);
    EXPECT_FALSE(bench.status("Ready"));
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    EXPECT_EQ(bench.command("HT_APP"), ex::device_failure);
}

TEST(RiZE2Model, KnobsForTheRarePaths) {
    // With HT absent, START_HT is still accepted, but HT_SW_ID stays 0 and HT_BOOTLOADER fails.
    RiZEBench absent(quick(true));
    ASSERT_EQ(absent.command("UNLOCK"), 0);
    EXPECT_EQ(absent.value("HT_SW_ID"), 0u) << "an absent HT never answers";
    EXPECT_EQ(absent.command("START_HT"), 0);
    EXPECT_EQ(absent.value("HT_SW_ID"), 0u);
    EXPECT_EQ(absent.command("HT_BOOTLOADER"), ex::device_failure);

    RiZEBench old_boot(quick(false, 3));
    ASSERT_EQ(old_boot.command("UNLOCK"), 0);
    ASSERT_EQ(old_boot.command("BOOTLOADER"), 0);
    ASSERT_EQ(old_boot.command("START_HT"), 0);
    // The packed value is 2<<10 | 3, which is 2051.
    EXPECT_EQ(old_boot.value("BT_SW_ID"), 2u << 10 | 3) << "Boot 0.03";
    // HT_SW_ID reads 0 here, yet HT_BOOTLOADER below still succeeds and puts HT in its bootloader.
    EXPECT_EQ(old_boot.value("HT_SW_ID"), 0u) << "this bootloader cannot ask HT";
    EXPECT_EQ(old_boot.command("HT_BOOTLOADER"), 0);
    EXPECT_EQ(old_boot.model.ht_state(), HtState::bootloader);
}

TEST(RiZE2Model, FlashEnergyGrowsSmoothlyWithVoltageAndFlashTime) {
    const double volts[] = {155, 200, 250, 288};
    const std::uint16_t times[] = {40, 200, 500, 998};
    // previous_row[i] holds the energy at flash time i for the previous voltage, so each result
    // must rise along its row (longer time) and down its column (higher voltage). The zeros let
    // the first voltage pass.
    double previous_row[4] = {};
    for (double v : volts) {
        double previous = 0;
        for (int i = 0; i < 4; ++i) {
            RiZEBench bench;  // a full bank each time
            ASSERT_EQ(bench.flash_with(v, times[i]), 0);
            // FLASH_ENERGY counts hundredths of a joule.
            const double joules = bench.value("FLASH_ENERGY") / 100.0;
            SCOPED_TRACE(std::to_string(v) + " V, " + std::to_string(times[i]) + " µs: " + std::to_string(joules));
            EXPECT_GT(joules, previous);
            EXPECT_GT(joules, previous_row[i]);
            const auto voltages = bench.value("FLASH_VOLTAGES");
            // FLASH_VOLTAGES packs two voltages in tenths of a volt: the pre-flash one in the low
            // 16 bits and the post-flash one in the bits above them. At 250 V the low half must be
            // within 0.05 V of 2500 tenths.
            EXPECT_NEAR((voltages & 0xFFFF) / 10.0, v, 0.05) << "pre-flash voltage";
            EXPECT_LT((voltages >> 16) / 10.0, v) << "post-flash voltage";
            previous = previous_row[i] = joules;
        }
    }
    EXPECT_GT(previous_row[3], 90) << "the sweep's corner passes the usual maximum energy";
}

TEST(RiZE2Model, AFlashBeforeTheBankIsChargedIsNotFired) {
    RiZEBench bench;
    // A first flash at the largest voltage and time drains the bank.
    ASSERT_EQ(bench.flash_with(288, 998), 0);
    const auto energy = bench.value("FLASH_ENERGY");
    const auto flashes = bench.value("FLASH_COUNT");
    EXPECT_FALSE(bench.status("Ready")) << "a 150 W charger needs most of a second";
    // The second FLASH is still answered with 0, but the energy and count stay unchanged, and it
    // is counted as not ready with its error flag set.
    ASSERT_EQ(bench.command("FLASH"), 0);
    EXPECT_EQ(bench.value("FLASH_ENERGY"), energy);
    EXPECT_EQ(bench.value("FLASH_COUNT"), flashes);
    EXPECT_EQ(bench.value("NOT_READY_COUNT"), 1u);
    EXPECT_TRUE(bench.value("ERROR_FLAGS") & bench.map.flag_mask("ERROR_FLAGS", "Was not ready"));
}

TEST(RiZE2Model, TablesNeedTheUnlockAndSaveTogether) {
    RiZEBench bench;
    const auto ftime_base = static_cast<std::uint16_t>(bench.map.layout().ftime_base_addr);
    const auto energy_base = static_cast<std::uint16_t>(bench.map.layout().energy_base_addr);
    // A multiple write to the flash-time table is refused with illegal_function until UNLOCK.
    EXPECT_EQ(bench.write_many(ftime_base, {1, 2}), ex::illegal_function);
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    // The 64 words fill indexes 448 to 511, the end of the table. Index 512 is read below and must
    // be refused with illegal_address.
    ASSERT_EQ(bench.write_many(ftime_base + 448, std::vector<std::uint16_t>(64, 321)), 0);
    ASSERT_EQ(bench.write_many(energy_base + 1, {4242}), 0);
    EXPECT_EQ(bench.read(ftime_base + 511).at(0), 321);
    ASSERT_EQ(bench.command("SAVE_TABLES"), 0);
    // Only SAVE_TABLES keeps the writes across RESET.
    ASSERT_EQ(bench.command("RESET"), 0);
    EXPECT_EQ(bench.read(ftime_base + 448).at(0), 321);
    EXPECT_EQ(bench.read(energy_base + 1).at(0), 4242);
    EXPECT_EQ(bench.value("CONFIG_ERRORS") & bench.map.flag_mask("CONFIG_ERRORS", "Energy table error"),
              bench.map.flag_mask("CONFIG_ERRORS", "Energy table error"))
        << "level 0's start flash time is now outside its limits";
    std::uint8_t failed = 0;
    bench.read(ftime_base + 512, 1, &failed);
    EXPECT_EQ(failed, ex::illegal_address);
}

// The primary field of the energy level preset picks the table level its
// value list names; the alternate field (high byte) plays no part.
TEST(RiZE2Model, EnergyPresetsNameTheLevelsTheirValueListsGive) {
    // On 2.x, presets 0 to 15 name the level directly, and 16 gives level 0. On 1.x, presets 1 to
    // 16 name levels 0 to 15, and 0 gives level 0. The high byte is ignored: 0x0301 gives level 1
    // on 2.x, and 0x0304 gives level 3 on 1.x.
    const struct {
        bool one_x;
        std::uint16_t preset;
        int level;
    } cases[] = {
        {false, 0, 0}, {false, 7, 7}, {false, 15, 15}, {false, 16, 0}, {false, 0x0301, 1},
        {true, 1, 0},  {true, 8, 7},  {true, 16, 15},  {true, 0, 0},   {true, 0x0304, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.one_x ? "1.x" : "2.x") + " preset " + std::to_string(c.preset));
        SlaveBench bench(c.one_x ? sim::rize1_profile() : sim::rize2_profile(), quick());
        const auto energy_base = static_cast<std::uint16_t>(bench.map.layout().energy_base_addr);
        ASSERT_EQ(bench.command("UNLOCK"), 0);
        std::vector<std::uint16_t> table(64, 0);
        // Level L's first table word, at index 4L, is set to 100+L. So on 2.x, TARGET_ENERGY reads
        // back 100 plus the chosen level.
        for (int level = 0; level < 16; ++level) table[static_cast<std::size_t>(4 * level)] = 100 + level;
        ASSERT_EQ(bench.write_many(energy_base, table), 0);
        ASSERT_EQ(bench.write(bench.map.address(c.one_x ? "ENERGY_LV_PRESET" : "ENERGY_LV_PRESET_1"), c.preset), 0);
        if (c.one_x) EXPECT_EQ(bench.value("ENERGY_LEVEL"), static_cast<std::uint64_t>(c.level));
        else EXPECT_EQ(bench.value("TARGET_ENERGY"), static_cast<std::uint64_t>(100 + c.level));
    }
}

TEST(RiZE2Model, FactoryCommandsNeedTheUnlockAndSpoilTheNextReply) {
    RiZEBench bench;
    sim::NonVolatile all_rights = bench.model.saved();
    // Every access word is set to 0xFFFF while the vector keeps its size.
    all_rights.access.assign(all_rights.access.size(), 0xFFFF);
    RiZEBench granted(quick(), all_rights);
    // Even with every right bit set, a factory command is refused without UNLOCK, while an
    // ordinary command such as RESET is accepted.
    EXPECT_EQ(granted.command("LINK_CORRUPT_CRC"), ex::illegal_function) << "no right bit opens a FACTORY command";
    EXPECT_EQ(granted.command("RESET"), 0);
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    ASSERT_EQ(bench.command("LINK_OVERFLOW"), 0);
    // LINK_OVERFLOW arms a fault for the next reply, taken here from the model. Its kind must be
    // extra_bytes.
    auto fault = bench.model.take_reply_fault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, sim::FaultKind::extra_bytes);
    // With FLASH_N held by FORCE_FLASH_N, the following FLASH is accepted, but the flash error
    // count must become 1.
    ASSERT_EQ(bench.command("FORCE_FLASH_N"), 0);
    ASSERT_EQ(bench.command("FLASH"), 0);
    EXPECT_EQ(bench.value("FLASH_ERR_COUNT"), 1u) << "FLASH_N held: the tube does not fire";
}

}  // namespace
