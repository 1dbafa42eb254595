// Read-back after a Write all, against the simulated Ze-DAD: a clean write is
// verified, a write the device acknowledged but did not keep is caught and
// named, and each part of what was written names its own differing word.
#include "procedures/settings_loader.h"
#include "procedures/table_shapes.h"
#include "procedures/write_verify.h"

#include "devices/zedad_map.h"
#include "sim/fault.h"
#include "tests/procedures/sim_device.h"

#include <gmock/gmock.h>

namespace {

using procedures::SettingsLoader;
using procedures::WrittenImage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Stored in the simulator before each test, so the dropped-write test can see the device keep 4321
// when 777 was written.
constexpr std::uint16_t device_serial = 4321;

// Each test starts with the simulated device running, its SERIAL set, and the signed example files
// copied into its own config folder.
class WriteVerifyTest : public procedures_test::SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        start_device();
        simulator().set_holding_register(address_of("SERIAL"), device_serial);
        copy_signed_examples(temp_dir / "config");
    }
    // Builds a loader with the Ze-DAD loader shape over the copied folder. A failed open is
    // recorded, but the loader is still returned.
    std::unique_ptr<SettingsLoader> ready_loader() {
        auto loader = std::make_unique<SettingsLoader>(device(), procedures::loader_shape(devices::zedad_kind()));
        EXPECT_TRUE(loader->open_directory((temp_dir / "config").string()).outcome);
        return loader;
    }
    // Reads the simulator's holding register directly, without the bus. The second form reads
    // count consecutive words from base.
    std::uint16_t held(long address) { return *simulator().holding_register(static_cast<std::uint16_t>(address)); }
    std::vector<std::uint16_t> held(long base, std::size_t count) {
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i < count; ++i) words.push_back(held(base + static_cast<long>(i)));
        return words;
    }
    // The last two INFO-or-above lines of the log.
    std::vector<std::string> closing_lines() {
        // With fewer than two lines, all of them are returned.
        const std::vector<std::string> lines = log->messages(logging::INFO);
        return lines.size() < 2 ? lines : std::vector<std::string>(lines.end() - 2, lines.end());
    }
};

TEST_F(WriteVerifyTest, ACleanWriteAllIsVerifiedBeforeItsClosingLine) {
    auto loader = ready_loader();
    ASSERT_TRUE(loader->write_all().outcome);
    // Every setting of the file and the three identity registers.
    const std::size_t registers = loader->written().settings.size();
    std::size_t in_file = 0;
    const configs::Json settings = example("Settings");
    for (const devices::Register* reg : device().rw_list) in_file += settings.contains(reg->name);
    EXPECT_EQ(registers, in_file);
    EXPECT_THAT(closing_lines(),
                ElementsAre("Verified: " + std::to_string(registers) + " registers, access rights, 1 table",
                            "Write all done: settings, access, current table written, saved and verified, device "
                            "locked"));

    // With verification off, the closing line says not verified and no line mentions Verified. The
    // log is cleared first so the earlier run's line cannot count.
    loader->set_verify(false);
    log->records.clear();
    ASSERT_TRUE(loader->write_all().outcome);
    EXPECT_EQ(log->messages(logging::INFO).back(),
              "Write all done: settings, access, current table written and saved, device locked (not verified)");
    for (const std::string& line : log->messages()) EXPECT_THAT(line, Not(HasSubstr("Verified")));
}

// The device acknowledges the serial number the identity rules chose and
// keeps its own: the write fails, naming it, and the device is locked.
TEST_F(WriteVerifyTest, ADroppedWriteFailsTheWriteAllNamingIt) {
    auto loader = ready_loader();
    // One write is acknowledged but not kept. The serial callback gives 777, the device keeps
    // 4321, and the verify names SERIAL with both numbers.
    simulator().inject(sim::parse_fault("drop_write,count=1"));
    const procedures::WriteOutcome written = loader->write_all({.serial = [] { return 777L; }});

    EXPECT_FALSE(written.outcome);
    EXPECT_TRUE(written.outcome.reported());
    EXPECT_TRUE(log->has(logging::ERROR, "Verify failed: SERIAL reads 4321, 777 was written; 1 difference"));
    for (const std::string& line : log->messages()) EXPECT_THAT(line, Not(HasSubstr("Write all done")));
    EXPECT_FALSE(simulator().unlocked());
}

// Calls verify_written directly with hand-built images. The image named same is taken from what
// the simulator holds now, so it verifies unchanged.
TEST_F(WriteVerifyTest, EachPartNamesItsFirstDifferenceAndTheCountCoversAll) {
    const devices::Register& volt = device().find_register("TARGET_VOLT.");
    const long access_base = device().access_base_addr;
    const procedures::TableShape& table = procedures::current_table_shape();
    const long table_base = table.base(device());
    const std::uint16_t volt_now = held(volt.address);

    WrittenImage same;
    same.settings = {{volt.name, volt.address, volt_now}};
    same.access = WrittenImage::Block{"access rights", access_base,
                                      held(access_base, static_cast<std::size_t>(device().access_size))};
    same.tables = {{table.name, table_base, held(table_base, static_cast<std::size_t>(table.size()))}};

    struct Case {
        const char* what;
        std::function<void(WrittenImage&)> change;
        std::string message;
    };
    // Only the first difference is named, and the count covers all of them. Access words 3 and 5
    // name word 3 with a count of 2. A table word and a setting name the setting with a count of
    // 2.
    const std::vector<Case> cases = {
        {"all equal", [](WrittenImage&) {}, "Verified: 1 register, access rights, 1 table"},
        {"a setting", [](WrittenImage& i) { i.settings[0].value += 100; },
         "Verify failed: TARGET_VOLT. reads " + std::to_string(volt_now) + ", " + std::to_string(volt_now + 100) +
             " was written; 1 difference"},
        {"access words 3 and 5",
         [](WrittenImage& i) {
             // XOR flips one bit, so the written word differs from the held one whatever its
             // value.
             i.access->words[3] ^= 0x10;
             i.access->words[5] ^= 0x01;
         },
         "Verify failed: access rights word 3 reads " + std::to_string(same.access->words[3]) + ", " +
             std::to_string(same.access->words[3] ^ 0x10) + " was written; 2 differences"},
        {"a table word and a setting",
         [](WrittenImage& i) {
             i.tables[0].words.back() += 1;
             i.settings[0].value += 1;
         },
         "Verify failed: TARGET_VOLT. reads " + std::to_string(volt_now) + ", " + std::to_string(volt_now + 1) +
             " was written; 2 differences"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy of the matching image.
        WrittenImage image = same;
        c.change(image);
        log->records.clear();
        const procedures::Outcome verified = procedures::verify_written(device(), image);
        // A case must verify exactly when its expected message starts with Verified.
        EXPECT_EQ(verified.ok(), c.message.rfind("Verified", 0) == 0);
        EXPECT_THAT(log->messages(logging::INFO), ElementsAre(c.message));
    }
}

}  // namespace
