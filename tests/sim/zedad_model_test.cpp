// The simulated Ze-DAD as a master sees it: exact requests into the RTU
// slave, replies and exception codes out.
#include <gtest/gtest.h>

#include "devices/hex_file.h"
#include "sim/hex_record.h"
#include "slave_bench.h"

using sim_test::SlaveBench;
using sim_test::test_key;
namespace ex = sim::exception_code;

namespace {

// This equals what SlaveBench::command returns when no reply came.
constexpr std::uint8_t no_reply = 0xFF;

// The main window colours these outside the given bounds.
struct Range {
    const char* name;
    std::int64_t low, high;
};

// The low byte is reinterpreted as int8, so 0xF6 becomes -10.
std::int64_t as_signed_byte(std::uint64_t v) { return static_cast<std::int8_t>(v & 0xFF); }

}  // namespace

// Identity registers must match exact values, and readouts must fall inside fixed bounds; a bound
// with low equal to high pins the value.
TEST(ZeDadModel, FactoryFreshDeviceReadsInsideTheExpectedRanges) {
    SlaveBench bench;
    EXPECT_EQ(bench.value("SW_ID"), 1224u);
    EXPECT_EQ(bench.value("HW_REV"), 1280u);
    EXPECT_EQ(bench.value("RST_SRC"), 1u);  // power on
    EXPECT_EQ(bench.value("MODBUS_ADDRESS"), 1u);
    // clang-format off
    const Range ranges[] = {
        {"TEMPERATURE", 10, 59}, {"MAX_TEMP", 20, 69}, {"MIN_TEMP", 1, 24},
        {"NVM_CORR_COUNT", 0, 0}, {"NVM_RESET_COUNT", 0, 0}, {"GLITCH_COUNT", 0, 0},
        {"NOT_READY_COUNT", 0, 0}, {"FLASH_ERR_COUNT", 0, 0}, {"VIN_MIN", 9500, 9500},
        {"VIN_MAX", 31000, 31000}, {"INPUT_VOLTAGE", 9500, 31000},
    };
    // clang-format on
    for (const auto& r : ranges) {
        auto v = bench.value(r.name);
        // dec8s registers are shown as signed bytes, so they are converted before being compared.
        bool byte_signed = bench.map.reg(r.name).pformat == "dec8s";
        std::int64_t shown = byte_signed ? as_signed_byte(v) : static_cast<std::int64_t>(v);
        EXPECT_GE(shown, r.low) << r.name;
        EXPECT_LE(shown, r.high) << r.name;
    }
    // The value is in microfarads, as the flash test's 1e-6 factor shows.
    auto capacity = bench.value("STORE_CAPACITY");
    EXPECT_TRUE(capacity == 3300 || capacity == 6600 || capacity == 9900);
    EXPECT_TRUE(bench.status("Configured"));
    EXPECT_TRUE(bench.status("Ready"));
    EXPECT_FALSE(bench.status("Factory access"));
    EXPECT_FALSE(bench.status("Bootloader"));
    // The capacitor bank sits at the target voltage.
    EXPECT_NEAR(double(bench.value("CAPACITOR_VOLTAGE")), double(bench.value("TARGET_VOLT.")), 100.0);
}

// A fresh device is locked. Writes and commands that its rights withhold are refused with
// illegal_function.
TEST(ZeDadModel, LockedDeviceRefusesWhatItsRightsWithhold) {
    SlaveBench bench;
    const auto serial = static_cast<std::uint16_t>(bench.map.address("SERIAL"));
    const auto ftime = static_cast<std::uint16_t>(bench.map.address("FTIME[0]"));
    EXPECT_EQ(bench.write(serial, 4242), ex::illegal_function);  // no right bit
    EXPECT_EQ(bench.write(ftime, 700), 0);                       // right granted
    EXPECT_EQ(bench.write(512, 0xFFFF), ex::illegal_function);   // access bitmap
    EXPECT_EQ(bench.write(1024, 1), ex::illegal_function);       // current table
    EXPECT_EQ(bench.command("SAVE_ACCESS"), ex::illegal_function);
    EXPECT_EQ(bench.command("BOOTLOADER"), ex::illegal_function);
    // A block write touching one withheld register changes nothing.
    const auto target = static_cast<std::uint16_t>(bench.map.address("TARGET_VOLT."));
    // The block runs from TARGET_VOLT. to FTIME[0] inclusive and covers at least one withheld
    // register. The whole write is refused, and FTIME[0] keeps 700.
    EXPECT_EQ(bench.write_many(target, std::vector<std::uint16_t>(ftime - target + 1, 5)), ex::illegal_function);
    EXPECT_EQ(bench.word(ftime), 700);

    // A wrong key gives illegal_value and leaves the device locked.
    EXPECT_EQ(bench.command("UNLOCK", test_key + 1), ex::illegal_value);
    EXPECT_FALSE(bench.status("Factory access"));
    EXPECT_EQ(bench.command("UNLOCK"), 0);
    EXPECT_TRUE(bench.status("Factory access"));
    EXPECT_EQ(bench.write(serial, 4242), 0);
    EXPECT_EQ(bench.write(512, 0xFFFF), 0);
    EXPECT_EQ(bench.write_many(1024, std::vector<std::uint16_t>(36, 7)), 0);

    EXPECT_EQ(bench.command("LOCK"), 0);
    EXPECT_FALSE(bench.status("Factory access"));
    EXPECT_EQ(bench.write(1024, 1), ex::illegal_function);
    // The bitmap just written grants everything, so the serial goes through now.
    EXPECT_EQ(bench.write(serial, 4343), 0);
}

// The bitmap at 512 has 16 words with one bit per register address. Coils start at bit 128. For
// example, FLASH, coil 4, is bit 132, which is word 8, bit 4. Only SERIAL and FLASH are granted,
// so after LOCK the FTIME[0] write and CLEAR are refused.
TEST(ZeDadModel, RightsFollowTheAccessBitmapBitByBit) {
    SlaveBench bench;
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    std::vector<std::uint16_t> bitmap(16, 0);
    const int serial = bench.map.address("SERIAL");
    bitmap[serial / 16] |= 1u << (serial % 16);
    const int flash_bit = 128 + 4;  // FLASH is coil 4
    bitmap[flash_bit / 16] |= 1u << (flash_bit % 16);
    ASSERT_EQ(bench.write_many(512, bitmap), 0);
    ASSERT_EQ(bench.command("LOCK"), 0);
    EXPECT_EQ(bench.write(static_cast<std::uint16_t>(serial), 1), 0);
    EXPECT_EQ(bench.write(static_cast<std::uint16_t>(bench.map.address("FTIME[0]")), 1), ex::illegal_function);
    EXPECT_EQ(bench.command("FLASH"), 0);
    EXPECT_EQ(bench.command("CLEAR"), ex::illegal_function);
}

// What is written acts at once; only its save command makes it survive a restart.
struct SavedArea {
    const char* save;
    std::uint16_t address;
};

TEST(ZeDadModel, WrittenContentSurvivesARestartOnlyOnceSaved) {
    const SavedArea areas[] = {{"SAVE_SETTINGS", 20}, {"SAVE_ACCESS", 515}, {"SAVE_TABLES", 1030}};
    // Each area gets a fresh bench, so a save in one iteration cannot carry into the next.
    for (const auto& area : areas) {
        SCOPED_TRACE(area.save);
        SlaveBench bench;
        ASSERT_EQ(bench.command("UNLOCK"), 0);
        const std::uint16_t before = bench.word(area.address);
        ASSERT_EQ(bench.write(area.address, 0x0123), 0);
        EXPECT_EQ(bench.word(area.address), 0x0123);
        ASSERT_EQ(bench.command("RESET"), 0);
        // An unsaved write is lost on RESET, and the restart also drops factory access.
        EXPECT_EQ(bench.word(area.address), before);
        EXPECT_EQ(bench.value("RST_SRC"), 5u);  // software
        EXPECT_FALSE(bench.status("Factory access"));

        ASSERT_EQ(bench.command("UNLOCK"), 0);
        ASSERT_EQ(bench.write(area.address, 0x0456), 0);
        ASSERT_EQ(bench.command(area.save), 0);
        ASSERT_EQ(bench.command("RESET"), 0);
        EXPECT_EQ(bench.word(area.address), 0x0456);
    }
}

// Presets 0 and 248 are rejected, and 17 is accepted. After a save and a restart, the device
// ignores address 1 and answers at 17.
TEST(ZeDadModel, AddressPresetTakesEffectAfterSaveAndRestart) {
    SlaveBench bench;
    const auto preset = static_cast<std::uint16_t>(bench.map.address("MODBUS ADD PRESET"));
    EXPECT_EQ(bench.write(preset, 0), ex::illegal_value);
    EXPECT_EQ(bench.write(preset, 248), ex::illegal_value);
    ASSERT_EQ(bench.write(preset, 17), 0);
    ASSERT_EQ(bench.command("SAVE_SETTINGS"), 0);
    ASSERT_EQ(bench.command("RESET"), 0);
    EXPECT_FALSE(bench.ask({3, 1, 9, 0, 1}, 1));
    auto r = bench.ask({3, 1, 9, 0, 1}, 17);  // MODBUS_ADDRESS
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pdu.back(), 17);
}

TEST(ZeDadModel, FlashDrainsTheBankAndCountsFollow) {
    SlaveBench bench;
    const auto flashes = bench.value("FLASH_COUNT");
    const auto total = bench.value("TOT_FLASH_CNT");
    ASSERT_EQ(bench.command("FLASH"), 0);
    EXPECT_EQ(bench.value("FLASH_COUNT"), flashes + 1);
    EXPECT_EQ(bench.value("TOT_FLASH_CNT"), total + 1);
    // FLASH_VOLTAGES: the pre-flash voltage in the low word, the post-flash one in the high word, in tenths of a volt.
    const auto voltages = bench.value("FLASH_VOLTAGES");
    // For example, a raw value of 0x01900258 gives 60.0 V before the flash and 40.0 V after it.
    const double pre = (voltages & 0xFFFF) / 10.0;
    const double post = (voltages >> 16) / 10.0;
    EXPECT_LT(post, pre);
    // Energy taken from the bank: C (V1² - V2²) / 2, shown in hundredths of a joule.
    const double farads = bench.value("STORE_CAPACITY") * 1e-6;
    // With 3300 µF, 60 V and 40 V, the energy is 0.0033 × (3600 − 1600) / 2 = 3.3 J, shown as 330.
    // The 0.02 J tolerance covers rounding to hundredths.
    EXPECT_NEAR(bench.value("FLASH_ENERGY") / 100.0, farads * (pre * pre - post * post) / 2, 0.02);
    EXPECT_GT(bench.value("FLASH_ENERGY"), 0u);
}

TEST(ZeDadModel, FlashWhileNotReadyIsCountedInsteadOfFired) {
    SlaveBench bench;
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    const auto vin_min = static_cast<std::uint16_t>(bench.map.address("VIN_MIN"));
    const auto vin_max = static_cast<std::uint16_t>(bench.map.address("VIN_MAX"));
    // A VIN_MIN of 40000 is above VIN_MAX, and the device then leaves the configured and ready
    // states.
    ASSERT_EQ(bench.write(vin_min, 40000), 0);  // above VIN_MAX: a configuration error
    EXPECT_FALSE(bench.status("Configured"));
    EXPECT_FALSE(bench.status("Ready"));
    EXPECT_TRUE(bench.status("Error"));
    ASSERT_EQ(bench.command("FLASH"), 0);
    // The FLASH command is accepted, but the not-ready count rises while the flash count stays at
    // 0.
    EXPECT_EQ(bench.value("NOT_READY_COUNT"), 1u);
    EXPECT_EQ(bench.value("FLASH_COUNT"), 0u);
    // Register 257 is read directly and tested for the ERROR_FLAGS bit.
    EXPECT_TRUE(bench.word(257) & bench.map.flag_mask("ERROR_FLAGS", "Was not ready"));

    // FORCE_READY makes the device ready despite the error, and RELEASE_READY takes that back.
    // Only restoring VIN_MIN and then CLEAR brings ready back for real.
    ASSERT_EQ(bench.command("FORCE_READY"), 0);
    EXPECT_TRUE(bench.status("Ready"));
    EXPECT_TRUE(bench.status("Force ready"));
    ASSERT_EQ(bench.command("RELEASE_READY"), 0);
    EXPECT_FALSE(bench.status("Ready"));
    ASSERT_EQ(bench.write(vin_min, 9500), 0);
    (void)vin_max;
    ASSERT_EQ(bench.command("CLEAR"), 0);
    EXPECT_FALSE(bench.status("Error"));
    EXPECT_TRUE(bench.status("Ready"));
}

// Each crash command gets no reply, restarts the device with its own reset cause, and drops
// factory access.
TEST(ZeDadModel, CrashTestsRestartWithTheirResetCauseAndNoReply) {
    const std::pair<const char*, std::uint64_t> tests[] = {{"WDG_TEST", 3}, {"STACK_OV", 6}, {"STACK_UD", 7}};
    for (auto [name, cause] : tests) {
        SlaveBench bench;
        ASSERT_EQ(bench.command("UNLOCK"), 0);
        EXPECT_EQ(bench.command(name), no_reply) << name;
        EXPECT_EQ(bench.value("RST_SRC"), cause) << name;
        EXPECT_FALSE(bench.status("Factory access")) << name;
    }
}

// Each RESET adds a start and fills one more counter area; SAVE_COUNTERS fills another.
// CORR_COUNTERS breaks the newest area, which holds the cleared counters. The next RESET falls
// back to the area holding starts + 1 and adds its own start, giving starts + 2.
TEST(ZeDadModel, StartsAreCountedAndBackedUpInTheCounterAreas) {
    SlaveBench bench;
    const auto starts = bench.value("START_COUNT");
    const auto first_empty = bench.value("FIRST_EMPTY_AREA");
    ASSERT_EQ(bench.command("RESET"), 0);
    EXPECT_EQ(bench.value("START_COUNT"), starts + 1);
    EXPECT_EQ(bench.value("FIRST_EMPTY_AREA"), first_empty + 1);

    ASSERT_EQ(bench.command("UNLOCK"), 0);
    ASSERT_EQ(bench.command("CLR_COUNTERS"), 0);
    EXPECT_EQ(bench.value("START_COUNT"), 0u);
    ASSERT_EQ(bench.command("SAVE_COUNTERS"), 0);
    EXPECT_EQ(bench.value("FIRST_EMPTY_AREA"), first_empty + 2);
    ASSERT_EQ(bench.command("CORR_COUNTERS"), 0);
    ASSERT_EQ(bench.command("RESET"), 0);
    // The broken newest backup is skipped and counted; the one before it is used.
    EXPECT_EQ(bench.value("NVM_CORR_COUNT"), 1u);
    EXPECT_EQ(bench.value("START_COUNT"), starts + 2);
}

TEST(ZeDadModel, CounterAreasAreReadableInPacketsAndConsistent) {
    SlaveBench bench;
    std::vector<std::uint16_t> all;
    // Sixteen reads of 64 words from 4096 give 1024 words: the 128 counter areas that CounterAreas
    // checks.
    for (int packet = 0; packet < 16; ++packet) {
        auto words = bench.read(static_cast<std::uint16_t>(4096 + 64 * packet), 64);
        ASSERT_EQ(words.size(), 64u);
        all.insert(all.end(), words.begin(), words.end());
    }
    const auto first_empty = static_cast<int>(bench.value("FIRST_EMPTY_AREA"));
    ASSERT_GT(first_empty, 0);
    sim::CounterAreas::Words words;
    std::copy(all.begin(), all.end(), words.begin());
    sim::CounterAreas areas(words);
    for (int area = 0; area < 128; ++area) {
        EXPECT_EQ(areas.area_empty(area), area >= first_empty) << area;
        if (area < first_empty) {
            EXPECT_TRUE(areas.area_valid(area)) << area;
        }
    }
    std::uint8_t failed = 0;
    // The range 4096 + 1020 to + 1027 crosses the end at 4096 + 1024.
    bench.read(4096 + 1020, 8, &failed);
    EXPECT_EQ(failed, ex::illegal_address);  // runs past the last area
    EXPECT_EQ(bench.write(4096, 0), ex::illegal_address);
}

// Register 61440 takes bootloader records only while in the bootloader, and ERASE_NVPM works only
// there. Each record is an Intel HEX line converted to bytes, then to words, and written as one
// block.
TEST(ZeDadModel, BootloaderTakesRecordsAndStartsTheNewProgram) {
    SlaveBench bench;
    EXPECT_EQ(bench.write_many(61440, {0x0000, 0x0001, 0xFF00}), ex::illegal_address);
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    EXPECT_EQ(bench.command("ERASE_NVPM"), ex::illegal_function);  // not from the application
    ASSERT_EQ(bench.command("BOOTLOADER"), 0);
    EXPECT_EQ(bench.value("SW_ID"), 2248u);  // Boot 2.00
    EXPECT_TRUE(bench.status("Bootloader"));
    std::uint8_t failed = 0;
    bench.read(0, 1, &failed);
    EXPECT_EQ(failed, ex::illegal_address);  // no settings in the bootloader
    EXPECT_EQ(bench.command("FLASH"), ex::illegal_function);

    auto send = [&](const std::string& line) {
        // Words are written to 61440 as a block, so each record arrives in one request.
        return bench.write_many(61440, devices::bytes_to_words(devices::hex_line_to_byte_list(line)));
    };
    EXPECT_EQ(send(":10000000000102030405060708090A0B0C0D0E0F78"), ex::device_failure);  // not erased
    ASSERT_EQ(bench.command("ERASE_NVPM"), 0);
    EXPECT_EQ(bench.command("APP"), ex::device_failure);  // nothing to start yet
    EXPECT_TRUE(bench.model.saved().programs.at(sim::Processor::bt).image.empty());
    // The extended linear address record sets the upper 16 bits, so the data record at 0x0000
    // lands at 0x10000 to 0x1000F.
    EXPECT_EQ(send(":020000040001F9"), 0);  // upper address 0x0001
    EXPECT_EQ(send(":10000000000102030405060708090A0B0C0D0E0F78"), 0);
    EXPECT_EQ(send(":10000000000102030405060708090A0B0C0D0E0F78"), 0);                  // a retry writes the same
    EXPECT_EQ(send(":10001000000102030405060708090A0B0C0D0E0F00"), ex::illegal_value);  // checksum
    EXPECT_EQ(send(":00000006FA"), ex::illegal_value);                                  // record type
    // Different data over cells already programmed is a device failure, while identical data, as
    // in the retry above, is accepted.
    EXPECT_EQ(send(":0100000055AA"), ex::device_failure);  // programmed cells are not erased
    EXPECT_EQ(bench.command("APP"), ex::device_failure);   // no end-of-file record yet
    EXPECT_EQ(send(":00000001FF"), 0);
    ASSERT_EQ(bench.command("APP"), 0);
    EXPECT_EQ(bench.value("SW_ID"), 1224u);
    sim::ProgramImage expected;
    // The expected image holds byte i at 0x10000 + i for the 16 bytes sent.
    for (std::uint32_t i = 0; i < 16; ++i) expected[0x10000 + i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(bench.model.saved().programs.at(sim::Processor::bt).image, expected);
}

TEST(ZeDadModel, DeviceWithoutACompleteProgramStartsInItsBootloader) {
    // The saved memory of a fresh bench is copied, and its program is marked invalid for the new
    // bench.
    sim::NonVolatile memory = SlaveBench().model.saved();
    memory.programs[sim::Processor::bt].valid = false;
    SlaveBench bench(memory);
    EXPECT_TRUE(bench.status("Bootloader"));
    EXPECT_EQ(bench.value("SW_ID"), 2248u);
}

// The bench runs each command's deferred action inside exchange, so the baud rate read right after
// the command already shows the switch.
TEST(ZeDadModel, SpeedCommandsSwitchTheDeviceAfterTheirReply) {
    SlaveBench bench;
    ASSERT_EQ(bench.command("UNLOCK"), 0);
    ASSERT_EQ(bench.command("BOOTLOADER"), 0);
    ASSERT_EQ(bench.command("HIGH_SPEED"), 0);
    EXPECT_EQ(bench.model.baudrate(), 460800);
    ASSERT_EQ(bench.command("NORMAL_SPEED"), 0);
    EXPECT_EQ(bench.model.baudrate(), 19200);
}
