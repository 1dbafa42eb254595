// The settings loader's writes into the simulated device.
#include "procedures/settings_loader.h"
#include "devices/zedad_map.h"
#include "devices/rize_map.h"

#include "devices/rize_device.h"
#include "tests/procedures/sim_device.h"

#include <algorithm>

namespace {

using configs::FileKind;
using procedures::SettingsLoader;
using procedures_test::SimDeviceTest;

// The simulator answers on this address, and a write must leave it in MODBUS ADD PRESET.
constexpr int device_address = 7;
constexpr std::uint16_t device_serial = 4321;
// The high byte holds the year past 2000 and the low byte the week, which the first test reads
// back as DateCode{2024, 5}.
constexpr std::uint16_t device_date_code = 24 * 256 + 5;  // week 5 of 2024

// Each test gets a simulator whose SERIAL and DATE_CODE are preset to known values, plus a folder
// of example files signed for this build.
class SettingsLoaderTest : public SimDeviceTest {
protected:
    void SetUp() override {
        // The base SetUp creates temp_dir, which the examples path below needs; start_device must
        // run before simulator() is used, since it dereferences the simulator pointer.
        SimDeviceTest::SetUp();
        sim::Options options;
        options.address = device_address;
        start_device(options);
        // The identity is preset so the tests can check that writing the settings keeps it rather
        // than copying the example's values.
        simulator().set_holding_register(address_of("SERIAL"), device_serial);
        simulator().set_holding_register(address_of("DATE_CODE"), device_date_code);
        examples = temp_dir / "config";
        // The copies are signed so that open_directory and open_file accept them.
        copy_signed_examples(examples);
    }
    std::string example_path(const std::string& kind) const {
        // For example, "Settings" names "Ze-DAD Settings - example.json" in the signed scratch
        // copy.
        return (examples / ("Ze-DAD " + kind + " - example.json")).string();
    }
    // This reads the simulator's saved settings at the register's address; at() throws if the
    // address lies past the saved words.
    std::uint16_t saved(const std::string& name) { return simulator().saved_settings().at(address_of(name)); }
    // The bitmap the example's members describe, worked out bit by bit.
    std::vector<std::uint16_t> expected_bitmap() {
        // There are 16 words of 16 bits, so 256 bits. A read-write register takes the bit at its
        // own address, a command takes bit 128 plus its coil, and the current table takes bit 192.
        // Bit 131 lands in word 8 with mask 0x0008.
        const configs::Json access = example("Access");
        std::vector<std::uint16_t> words(16, 0);
        const auto grant = [&](const std::string& member, int bit) {
            // A member that is missing counts as 0, and only a value equal to 1 sets the bit.
            if (access.value(member, 0) == 1)
                words.at(static_cast<std::size_t>(bit / 16)) |= static_cast<std::uint16_t>(1u << (bit % 16));
        };
        for (const devices::Register* reg : device().rw_list) grant(reg->name + "_ACCESS", reg->address);
        for (const devices::Cmd& cmd : device().cmd_list) grant(cmd.name + "_ACCESS", 128 + cmd.address);
        grant("CURRENT_TABLE_ACCESS", 192);
        return words;
    }

    // This is the scratch folder that holds the signed example copies.
    std::filesystem::path examples;
};

TEST_F(SettingsLoaderTest, WriteAllFromTheExampleFolderKeepsTheDeviceIdentity) {
    SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    // open_directory loads every example kind into its row, which write_all_ready then requires.
    ASSERT_TRUE(loader.open_directory(examples.string()).outcome);
    ASSERT_TRUE(loader.write_all_ready());

    const procedures::WriteOutcome written = loader.write_all();

    // On failure, the loader's message is printed next to the failed expectation.
    EXPECT_TRUE(written.outcome) << written.outcome.message();
    const configs::Json settings = example("Settings");
    const std::vector<std::uint16_t> saved_settings = simulator().saved_settings();
    for (const devices::Register* reg : device().rw_list) {
        // A register's address is its index in the saved settings.
        const auto at = static_cast<std::size_t>(reg->address);
        // These three identity registers keep the device's values, and every other read-write
        // register takes the example's value.
        if (reg->name == "SERIAL") EXPECT_EQ(saved_settings[at], device_serial);
        else if (reg->name == "DATE_CODE") EXPECT_EQ(saved_settings[at], device_date_code);
        else if (reg->name == "MODBUS ADD PRESET") EXPECT_EQ(saved_settings[at], device_address);
        else EXPECT_EQ(saved_settings[at], settings.at(reg->name).get<int>()) << reg->name;
    }
    EXPECT_EQ(simulator().saved_access_bitmap(), expected_bitmap());
    const configs::Json table_file = example("CT");
    std::vector<std::uint16_t> table;
    // The table is expected in the order the JSON object yields its members.
    for (const auto& [name, value] : table_file.items()) table.push_back(value.get<std::uint16_t>());
    EXPECT_EQ(simulator().saved_current_table(), table);
    // The write must end with the device locked again.
    EXPECT_FALSE(simulator().unlocked());

    // The identity returned is the one read from the device, which matches the preset values.
    ASSERT_TRUE(written.identity);
    EXPECT_EQ(written.identity->serial, device_serial);
    EXPECT_EQ(written.identity->date_code, (procedures::DateCode{2024, 5}));
    EXPECT_EQ(written.identity->preset_address, device_address);
    for (const char* line :
         {"Serial number: 4321", "Date code: W5 2024", "Modbus preset address: 7", "Write settings: Succedded",
          "Write access table: Succedded", "Write current table: Succedded"})
        EXPECT_TRUE(log->has(logging::INFO, line)) << line;
}

TEST_F(SettingsLoaderTest, ARefusedFileDropsWhatItsRowHeld) {
    SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    ASSERT_TRUE(loader.open_directory(examples.string()).outcome);
    configs::Json settings = example("Settings");
    // Changing a member after signing leaves a CHECKSUM that no longer matches, so open_file must
    // refuse the file.
    settings["CHECKSUM"] = 1;
    const auto refused = write_file("Settings - bad.json", settings);
    // The request count is recorded to show that refusing a file sends nothing to the device.
    const auto seen = simulator().requests_seen();

    EXPECT_FALSE(loader.open_file(FileKind::Settings, refused.string()).outcome);
    // A refused file also clears the object the row held from the earlier open_directory.
    EXPECT_EQ(loader.object(FileKind::Settings), nullptr);
    EXPECT_FALSE(loader.write_all_ready()) << "Write all must not write the file the row no longer shows";
    EXPECT_EQ(simulator().requests_seen(), seen);

    // Opening a valid file restores the row and makes Write all possible again.
    ASSERT_TRUE(loader.open_file(FileKind::Settings, example_path("Settings")).outcome);
    EXPECT_TRUE(loader.write_all_ready());
}

TEST_F(SettingsLoaderTest, BadMembersAreReportedAndTheRestIsWritten) {
    SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    configs::Json settings = example("Settings");
    // A missing member must be logged and its register left as it was.
    settings.erase("FLASH_DELAY");
    // 70000 does not fit in a 16-bit register, so this member must be reported and skipped while
    // the rest is written.
    settings["TRIGGER_MODE"] = 70000;
    const auto settings_file = write_file("Settings - partial.json", settings);
    // The file is signed after the edits so that it is accepted and only its members are faulty.
    sign(settings_file);
    configs::Json access = example("Access");
    // true is expected to grant the right, as the check of SERIAL below shows.
    access["SERIAL_ACCESS"] = true;
    // A value of 2 is neither a grant nor a refusal; the test expects an error and no grant.
    access["FLASH_DELAY_ACCESS"] = 2;
    access.erase("TRIGGER_MODE_ACCESS");
    const auto access_file = write_file("Access - odd.json", access);
    sign(access_file);
    // The value before the write shows that a missing member leaves the register untouched.
    const std::uint16_t flash_delay_before = simulator().settings().at(address_of("FLASH_DELAY"));

    ASSERT_TRUE(loader.open_file(FileKind::Settings, settings_file.string()).outcome);
    EXPECT_TRUE(loader.write_file(FileKind::Settings).outcome);
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to load FLASH_DELAY from the dictionnary"));
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to load TRIGGER_MODE from the dictionnary"));
    EXPECT_EQ(saved("FLASH_DELAY"), flash_delay_before);
    // Other members in the same file are still written.
    EXPECT_EQ(saved("TARGET_VOLT."), settings.at("TARGET_VOLT.").get<int>());

    ASSERT_TRUE(loader.open_file(FileKind::Access, access_file.string()).outcome);
    EXPECT_TRUE(loader.write_file(FileKind::Access).outcome);
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to load FLASH_DELAY_ACCESS from dictionnary: "));
    // A missing access member is logged with its key in quotes, while the odd value above is
    // logged with an empty detail.
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to load TRIGGER_MODE_ACCESS from dictionnary: 'TRIGGER_MODE_ACCESS'"));
    const std::vector<std::uint16_t> bitmap = simulator().saved_access_bitmap();
    EXPECT_TRUE(devices::granted(bitmap, address_of("SERIAL")));
    EXPECT_FALSE(devices::granted(bitmap, address_of("FLASH_DELAY")));
    EXPECT_FALSE(devices::granted(bitmap, address_of("TRIGGER_MODE")));
    // Even with bad members, the access write ends locked.
    EXPECT_FALSE(simulator().unlocked());
}

TEST_F(SettingsLoaderTest, MissingTableMemberSendsNoTableAndStillLocks) {
    SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    configs::Json table = example("CT");
    // With one member gone, the whole table is refused rather than sent in part.
    table.erase("MAX_FTIME_11");
    const auto file = write_file("CT - short.json", table);
    sign(file);
    ASSERT_TRUE(loader.open_file(FileKind::CurrentTable, file.string()).outcome);
    // A snapshot of the table before the write proves that nothing was sent.
    const std::vector<std::uint16_t> before = simulator().current_table();

    const procedures::WriteOutcome written = loader.write_file(FileKind::CurrentTable);

    EXPECT_FALSE(written.outcome);
    // The failure is not logged by the loader, and the refused row is named in `refused`.
    EXPECT_FALSE(written.outcome.reported()) << "left to the caller, as an unhandled error";
    EXPECT_EQ(written.outcome.message(), "Failed to build table from json file");
    EXPECT_EQ(written.refused, std::vector<FileKind>{FileKind::CurrentTable});
    EXPECT_EQ(simulator().current_table(), before);
    // The device stays locked after the failed table write.
    EXPECT_FALSE(simulator().unlocked());
}

TEST_F(SettingsLoaderTest, SilentDeviceExhaustsTheUnlockBudgetAndIsStillSentLock) {
    // A 2 ms reply time-out lets the 200 UNLOCK attempts finish quickly; reconnect also empties
    // sent_frames.
    reconnect(0.002);
    SettingsLoader silent_loader(device(), procedures::loader_shape(devices::zedad_kind()));
    ASSERT_TRUE(silent_loader.open_file(FileKind::Settings, example_path("Settings")).outcome);
    simulator().set_silent(true);

    const procedures::WriteOutcome written = silent_loader.write_file(FileKind::Settings);

    EXPECT_TRUE(log->has(logging::ERROR, "Write settings operation failed: Failed to Unlock the device within 20s"));
    // The final outcome carries the LOCK failure, while the unlock failure appears only in the
    // log.
    EXPECT_EQ(written.outcome.message(), "Failed to execute LOCK command");
    EXPECT_FALSE(written.outcome.reported());
    // 200 UNLOCK attempts, then LOCK: all on coil 0, the last one with 0.
    const auto is_coil_0 = [](const trov_modbus::Bytes& f) {
        // A Modbus RTU write-single-coil frame is 8 bytes: address, function 5, coil high and low
        // bytes, value high and low bytes, then the CRC.
        return f.size() == 8 && f[1] == 5 && f[2] == 0 && f[3] == 0;
    };
    // 201 frames are 200 UNLOCK attempts plus one LOCK.
    ASSERT_EQ(sent_frames.size(), 201u);
    EXPECT_TRUE(std::all_of(sent_frames.begin(), sent_frames.end(), is_coil_0));
    // The OR is zero only if both value bytes are zero, so LOCK writes 0 to coil 0.
    EXPECT_EQ(sent_frames.back()[4] | sent_frames.back()[5], 0);
}

TEST_F(SettingsLoaderTest, IdentityRulesChooseSerialAndDateCodeWhenTheSettingsAreWritten) {
    SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    ASSERT_TRUE(loader.open_file(FileKind::Settings, example_path("Settings")).outcome);
    bool unlocked_when_asked = false;
    procedures::IdentityRules rules;
    rules.serial = [&] {
        // This records whether the device was already unlocked when the loader asked for the
        // serial number.
        unlocked_when_asked = simulator().unlocked();
        return 500L;
    };
    rules.date_code = [] { return procedures::DateCode{2031, 33}; };

    const procedures::WriteOutcome written = loader.write_file(FileKind::Settings, rules);

    EXPECT_TRUE(written.outcome);
    EXPECT_TRUE(unlocked_when_asked);
    EXPECT_EQ(saved("SERIAL"), 500);
    // {2031, 33} is stored as 31 in the high byte and 33 in the low byte.
    EXPECT_EQ(saved("DATE_CODE"), 31 * 256 + 33);
    // Without a rule for it, the preset address stays the device's own.
    EXPECT_EQ(saved("MODBUS ADD PRESET"), device_address);
    // When a rule supplies the serial number, the loader does not read it from the device.
    EXPECT_FALSE(log->has(logging::DEBUG, "Read serial number"));
}

TEST_F(SettingsLoaderTest, WriteAllClearsCountersWhenAsked) {
    SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    ASSERT_TRUE(loader.open_directory(examples.string()).outcome);
    // Empty identity rules and true to clear the counters.
    EXPECT_TRUE(loader.write_all({}, true).outcome);
    EXPECT_TRUE(log->has(logging::INFO, "Clear counters: Succedded"));
    EXPECT_FALSE(simulator().unlocked());
}

// The Ri-ZE loader is the same procedure with another shape: its "Write all"
// writes the flash-time table in 8 blocks, then the energy table, and saves
// both with one SAVE_TABLES. Exact frames on a scripted line.
TEST_F(SimDeviceTest, IpShapeSavesBothTablesOnceAfterBoth) {
    const procedures::LoaderShape& shape = procedures::loader_shape(devices::rize2_kind());
    configs::Json energy = configs::Json::object(), ftime = configs::Json::object();
    // Each table member gets its own position as its value: 64 energy members and 512 flash-time
    // members.
    for (int p = 0; p < 64; ++p) energy[procedures::energy_table_shape().member_at(p)] = p;
    for (int p = 0; p < 512; ++p) ftime[procedures::ftime_table_shape().member_at(p)] = p;
    for (const auto& [name, object] :
         std::vector<std::pair<std::string, configs::Json>>{{"ip/Settings - s.json", configs::Json::object()},
                                                            {"ip/Access - a.json", configs::Json::object()},
                                                            {"ip/ET - e.json", energy},
                                                            {"ip/FT - f.json", ftime}})
        sign(write_file(name, object));

    devices_test::ScriptedLink bus;
    // The device is at slave address 1 on the scripted line.
    devices::rize_device::RiZE device(bus.link.get(), 1, procedures_test::test_key);
    SettingsLoader loader(device, shape);
    loader.set_verify(false);  // the write's own frames; the read-back after it is tested on its own
    ASSERT_TRUE(loader.open_directory((temp_dir / "ip").string()).outcome);

    using namespace devices_test;
    // The reply to a coil write echoes the request, so each expected write is queued with its echo
    // in send order.
    const auto coil = [&](long c, long data) { bus.line->reply(single_write(1, 5, c, data)); };
    const auto address = [&](const char* name) { return static_cast<long>(device.find_register(name).address); };
    std::vector<std::pair<int, long>> expected;  // function, address
    // UNLOCK writes the test key to coil 0.
    coil(0, procedures_test::test_key);
    expected.emplace_back(5, 0);
    for (const auto& [name, word] :
         {std::pair<const char*, std::uint16_t>{"SERIAL", 1}, {"DATE_CODE", 6149}, {"MODBUS_ADDRESS", 1}}) {
        bus.line->reply(read_reply(1, {word}));
        expected.emplace_back(3, address(name));
    }
    for (const devices::Register* reg : device.rw_list) {  // identity only: the settings file is empty
        // The settings file is empty, so only the identity registers are written, and -1 marks the
        // others to skip.
        const long value = reg->name == "SERIAL"              ? 1
                           : reg->name == "DATE_CODE"         ? 6149
                           : reg->name == "MODBUS ADD PRESET" ? 1
                                                              : -1;
        if (value < 0) continue;
        bus.line->reply(single_write(1, 6, reg->address, value));
        expected.emplace_back(6, reg->address);
    }
    // Coil 5 is set ON before the 16-word write at 512, and coil 11 after it.
    coil(5, 0xFF00);
    expected.emplace_back(5, 5);
    bus.line->reply(multiple_write_reply(1, 512, 16));
    expected.emplace_back(16, 512);
    coil(11, 0xFF00);
    expected.emplace_back(5, 11);
    // The 512 flash-time words go as eight 64-word writes at 1024, 1088 and so on up to 1472.
    for (long block = 0; block < 8; ++block) {
        bus.line->reply(multiple_write_reply(1, 1024 + 64 * block, 64));
        expected.emplace_back(16, 1024 + 64 * block);
    }
    // The 64-word energy table follows in a single write at 2048.
    bus.line->reply(multiple_write_reply(1, 2048, 64));
    expected.emplace_back(16, 2048);
    // Coil 12 comes once, after both tables are written.
    coil(12, 0xFF00);
    expected.emplace_back(5, 12);
    // LOCK clears coil 0.
    coil(0, 0);
    expected.emplace_back(5, 0);

    const procedures::WriteOutcome written = loader.write_all();

    EXPECT_TRUE(written.outcome) << written.outcome.message();
    std::vector<std::pair<int, long>> sent;
    // Byte 1 is the function code, and bytes 2 and 3 are the starting address, high byte first.
    for (const auto& w : bus.writes()) sent.emplace_back(w.bytes.at(1), w.bytes.at(2) * 256 + w.bytes.at(3));
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(log->has(logging::INFO, "Write ftime table: Succedded"));
    EXPECT_TRUE(log->has(logging::INFO, "Write energy table: Succedded"));
    // The empty access file lacks FTIME_TABLE_ACCESS, which is logged, yet Write all still
    // succeeds.
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to load FTIME_TABLE_ACCESS from dictionnary: 'FTIME_TABLE_ACCESS'"));
}

}  // namespace
