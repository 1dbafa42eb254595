// The settings loader writing signed configuration files into the simulated device.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/json_file.h"
#include "gui/tools/settings_loader_widget_LED.h"
#include "sim/fault.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

using gui::field_colour;
using gui::settings_loader_widget_LED::LoaderWidget;
using tools_test::ToolsTest;

// The address the simulator answers at; Write all must store it as MODBUS ADD PRESET instead of
// the file's value.
constexpr int device_address = 7;
constexpr std::uint16_t device_serial = 4321;
// The high byte holds the last two digits of the year and the low byte the week, as the log line
// "Date code: W5 2024" confirms.
constexpr std::uint16_t device_date_code = 24 * 256 + 5;  // week 5 of 2024

// Each test gets a simulated device at address 7 with its own SERIAL and DATE_CODE, plus the
// signed example files copied into a temporary "config" folder.
class SettingsLoaderTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        sim::Options options;
        options.address = device_address;
        start_device(options);
        // The identity is set before any loader exists, so the read made at the loader's creation
        // already sees it.
        simulator().set_holding_register(static_cast<std::uint16_t>(address_of("SERIAL")), device_serial);
        simulator().set_holding_register(static_cast<std::uint16_t>(address_of("DATE_CODE")), device_date_code);
        examples = temp_dir / "config";
        copy_signed_examples(examples);
    }

    // After construction, settle lets the identity read finish, and forget_holding_samples clears
    // the samples that read left, so held_while_running later judges only what the test itself
    // starts.
    std::unique_ptr<LoaderWidget> make_loader(const std::string& config = "customer") {
        auto loader = std::make_unique<LoaderWidget>(nullptr, bridge(), "Device's settings Loader", config, choosers());
        // The identity the options show, read from the device.
        settle();
        forget_holding_samples();
        return loader;
    }

    std::filesystem::path example(const std::string& kind) const {
        return examples / ("Ze-DAD " + kind + " - example.json");
    }
    // CHECKSUM is erased so the remaining members can be compared value by value, or edited and
    // written out again to be re-signed with sign().
    configs::Json example_json(const std::string& kind) const {
        configs::Json j = configs::read_json_file(example(kind).string());
        j.erase("CHECKSUM");
        return j;
    }
    static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    // The access bitmap the example's flags describe, worked out bit by bit.
    std::vector<std::uint16_t> expected_bitmap() {
        const configs::Json access = example_json("Access");
        std::vector<std::uint16_t> words(16, 0);
        const auto grant = [&](const std::string& member, int bit) {
            // A missing member defaults to 0, so only a flag equal to 1 grants its bit.
            if (access.value(member, 0) == 1)
                words[static_cast<std::size_t>(bit / 16)] |= static_cast<std::uint16_t>(1u << (bit % 16));
        };
        for (const devices::Register* reg : device().rw_list) grant(reg->name + "_ACCESS", reg->address);
        for (const devices::Cmd& cmd : device().cmd_list)
            if (cmd.access == "MANAGED") grant(cmd.name + "_ACCESS", 128 + cmd.address);
        grant("CURRENT_TABLE_ACCESS", 192);
        return words;
    }

    std::filesystem::path examples;
};

TEST_F(SettingsLoaderTest, WriteAllFromTheExampleFolderKeepsTheDeviceIdentity) {
    auto loader = make_loader();
    chosen = {q(examples)};
    loader->open_directory();
    // "greenyellow" means the scan found one usable file of each kind, and only then is Write all
    // enabled.
    ASSERT_EQ(field_colour(loader->dir_entry()), "greenyellow");
    ASSERT_TRUE(loader->dir_button()->isEnabled());

    loader->onclick_write_all();
    // The button is disabled at once by the click, before any job has run.
    EXPECT_FALSE(loader->dir_button()->isEnabled()) << "held from the click";
    settle();

    const configs::Json settings = example_json("Settings");
    const std::vector<std::uint16_t> saved = simulator().saved_settings();
    for (const devices::Register* reg : device().rw_list) {
        const auto at = static_cast<std::size_t>(reg->address);
        // SERIAL, DATE_CODE and the Modbus preset keep the device's own values; every other
        // register must equal the file's value.
        if (reg->name == "SERIAL") EXPECT_EQ(saved[at], device_serial);
        else if (reg->name == "DATE_CODE") EXPECT_EQ(saved[at], device_date_code);
        else if (reg->name == "MODBUS ADD PRESET") EXPECT_EQ(saved[at], device_address);
        else EXPECT_EQ(saved[at], settings.at(reg->name).get<int>()) << reg->name;
    }
    EXPECT_EQ(simulator().saved_access_bitmap(), expected_bitmap());
    const configs::Json table = example_json("CT");
    std::vector<std::uint16_t> expected_table;
    // The saved table must list the CT file's values in the order items() yields them.
    for (const auto& [name, value] : table.items()) expected_table.push_back(value.get<std::uint16_t>());
    EXPECT_EQ(simulator().saved_current_table(), expected_table);

    EXPECT_FALSE(simulator().unlocked());
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(log->has(logging::INFO, "Serial number: 4321"));
    EXPECT_TRUE(log->has(logging::INFO, "Date code: W5 2024"));
    EXPECT_TRUE(log->has(logging::INFO, "Modbus preset address: 7"));
    for (const char* done :
         {"Write settings: Succedded", "Write access table: Succedded", "Write current table: Succedded"})
        EXPECT_TRUE(log->has(logging::INFO, done)) << done;
    const std::vector<tools_test::CapturedLog::Line> lines = log->lines();
    ASSERT_GE(lines.size(), 2u);
    // The last two log lines are the verification report and then the closing summary.
    EXPECT_EQ(lines[lines.size() - 2].message.rfind("Verified: ", 0), 0u);
    EXPECT_EQ(lines.back().message,
              "Write all done: settings, access, current table written, saved and verified, device locked");
    EXPECT_TRUE(loader->dir_button()->isEnabled());
}

// "Verify after write" is on at first and catches a write the device
// acknowledged but did not keep; unticked, nothing is read back.
TEST_F(SettingsLoaderTest, VerifyAfterWriteCatchesADroppedWriteUnlessUnticked) {
    auto loader = make_loader();
    chosen = {q(examples)};
    loader->open_directory();
    ASSERT_TRUE(loader->verify_box()->isChecked());
    // SERIAL and DATE_CODE are written back as they are; HW_REV changes.
    const int hw_rev_written = example_json("Settings").at("HW_REV").get<int>();
    const auto hw_rev = static_cast<std::uint16_t>(hw_rev_written + 1);
    // SERIAL and DATE_CODE already hold the values written back, so a dropped write there would
    // change nothing; HW_REV is set one above the file's value, so its dropped write is the single
    // difference the read-back finds.
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("HW_REV")), hw_rev);
    // The simulator acknowledges the next three writes without keeping them.
    simulator().inject(sim::parse_fault("drop_write,count=3"));

    loader->onclick_write_all();
    settle();

    EXPECT_TRUE(log->has(logging::ERROR, "Verify failed: HW_REV reads " + std::to_string(hw_rev) + ", " +
                                             std::to_string(hw_rev_written) + " was written; 1 difference"));
    // A failed verification ends Write all without its success line, and the device is still
    // locked again.
    EXPECT_FALSE(log->has_containing(logging::INFO, "Write all done"));
    EXPECT_FALSE(simulator().unlocked());

    // With the box unticked the same three dropped writes go unnoticed, and the summary says "(not
    // verified)".
    loader->verify_box()->setChecked(false);
    simulator().inject(sim::parse_fault("drop_write,count=3"));
    log->clear();
    loader->onclick_write_all();
    settle();
    EXPECT_EQ(log->last(),
              "Write all done: settings, access, current table written and saved, device locked (not verified)");
}

// A refused file says why in the log panel, turns its row red and takes back
// what the row held: "Write all" must not write a file the rows do not show.
TEST_F(SettingsLoaderTest, RefusedFileTurnsItsRowRedAndDisablesWriteAll) {
    auto loader = make_loader();
    chosen = {q(examples)};
    loader->open_directory();
    ASSERT_TRUE(loader->dir_button()->isEnabled());
    configs::Json settings = example_json("Settings");
    // A CHECKSUM of 1 does not match the content, so the file fails its checksum test.
    settings["CHECKSUM"] = 1;
    const auto bad_checksum = write_file("Settings - bad.json", configs::editor_text(settings));
    // This copy is signed, so its checksum passes and only the lower-case "settings" in its name
    // is refused.
    const auto lower_case = write_file("settings - final.json", configs::editor_text(example_json("Settings")));
    sign(lower_case);

    const struct {
        std::filesystem::path path;
        const char* reason;
    } refused[] = {
        {bad_checksum, "Error while loading Json file: Json file is corrupted (bad checksum)"},
        {lower_case,
         "Error while loading Json file: Json file name does not match expected format (the name must "
         "contain \"Settings - \")"},
    };
    for (const auto& r : refused) {
        // Requests are counted before each refusal to show that refusing a file sends nothing to
        // the device.
        const auto seen = simulator().requests_seen();
        loader->open_settings_file(q(r.path));
        EXPECT_TRUE(log->has(logging::ERROR, r.reason)) << r.path;
        // A refused row keeps the path it was given, shown in red, and loses its write button.
        EXPECT_EQ(loader->file_entry(LoaderWidget::settings_row)->text(), q(r.path));
        EXPECT_EQ(field_colour(loader->file_entry(LoaderWidget::settings_row)), "red") << r.path;
        EXPECT_FALSE(loader->write_button(LoaderWidget::settings_row)->isEnabled()) << r.path;
        EXPECT_FALSE(loader->dir_button()->isEnabled()) << r.path;
        EXPECT_EQ(simulator().requests_seen(), seen);
    }
    // The row green again: Write all writes what the rows show.
    loader->open_settings_file(q(example("Settings")));
    EXPECT_TRUE(loader->dir_button()->isEnabled());

    // Cancelling the chooser is a refused empty path.
    chosen = {QString()};
    loader->open_access_file();
    EXPECT_EQ(loader->file_entry(LoaderWidget::access_row)->text(), "");
    EXPECT_EQ(field_colour(loader->file_entry(LoaderWidget::access_row)), "red");
    EXPECT_FALSE(loader->dir_button()->isEnabled());
}

TEST_F(SettingsLoaderTest, FolderScanNeedsExactlyOneFileOfEachKind) {
    auto loader = make_loader();
    // A second name containing "Settings - " makes the Settings kind ambiguous.
    const auto second = examples / "Line 2 Settings - other.json";
    std::filesystem::copy_file(example("Settings"), second);
    chosen = {q(examples)};
    loader->open_directory();
    // Too many files of a kind turn the folder yellow, while a missing kind (below) turns it red.
    EXPECT_EQ(field_colour(loader->dir_entry()), "yellow");
    EXPECT_FALSE(loader->dir_button()->isEnabled());
    EXPECT_TRUE(log->has(logging::ERROR, "Too much files found in the selected directory"));
    // Rows show the last file tried, in name order.
    EXPECT_EQ(loader->file_entry(LoaderWidget::settings_row)->text(), q(example("Settings")));

    std::filesystem::remove(second);
    std::filesystem::remove(example("CT"));
    chosen = {q(examples)};
    loader->open_directory();
    EXPECT_EQ(field_colour(loader->dir_entry()), "red");
    EXPECT_FALSE(loader->dir_button()->isEnabled());
    // The current table row stays white, since the folder no longer has a CT file.
    EXPECT_EQ(field_colour(loader->file_entry(LoaderWidget::current_row)), "white");
    EXPECT_TRUE(log->has(logging::ERROR, "No configuration file found in the selected directory"));

    // A cancelled folder chooser leaves everything as it was.
    log->clear();
    chosen = {QString()};
    loader->open_directory();
    EXPECT_EQ(loader->dir_entry()->text(), q(examples));
    EXPECT_EQ(field_colour(loader->dir_entry()), "red");
    EXPECT_EQ(loader->file_entry(LoaderWidget::settings_row)->text(), q(example("Settings")));
    EXPECT_TRUE(loader->write_button(LoaderWidget::settings_row)->isEnabled());
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(SettingsLoaderTest, SilentDeviceFailsToUnlockAndIsStillLocked) {
    // The argument 0.002 is passed to reconnect before the loader is built.
    reconnect(0.002);  // before the loader: it keeps the session it was given
    auto loader = make_loader();
    loader->open_settings_file(q(example("Settings")));
    // The device falls silent only after the loader has read its identity.
    simulator().set_silent(true);
    loader->onclick_write_settings();
    settle();
    // LOCK on a silent device cannot succeed: a failure the write has not
    // logged, the application's to report.
    EXPECT_EQ(take_unhandled_errors(), "Unhandled error: IOError: Failed to execute LOCK command\n");
    // The write logs its own unlock failure; the LOCK failure after it reaches the unhandled-error
    // channel instead.
    EXPECT_TRUE(log->has(logging::ERROR, "Write settings operation failed: Failed to Unlock the device within 20s"));
    // 200 UNLOCK attempts, then LOCK: both on coil 0, UNLOCK with the key, LOCK with 0.
    const auto is_coil_0 = [](const trov_modbus::Bytes& f) {
        // Modbus function 5, Write Single Coil, uses an 8-byte frame: address, function, coil
        // address in bytes 2 and 3, value in bytes 4 and 5, then the CRC.
        return f.size() == 8 && f[1] == 5 && f[2] == 0 && f[3] == 0;
    };
    const std::vector<trov_modbus::Bytes> sent = sent_frames();
    // 200 UNLOCK attempts plus one LOCK make 201 frames.
    ASSERT_EQ(sent.size(), 201u);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), is_coil_0));
    // Both value bytes of the last frame are zero, so that frame is the LOCK.
    EXPECT_EQ(sent.back()[4] | sent.back()[5], 0);
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(loader->write_button(LoaderWidget::settings_row)->isEnabled());
}

TEST_F(SettingsLoaderTest, MissingTableMemberStopsBeforeSendingAndLocks) {
    auto loader = make_loader();
    configs::Json table = example_json("CT");
    // The file is re-signed after MAX_FTIME_11 is removed, so it loads, and the gap shows only
    // when the table is written.
    table.erase("MAX_FTIME_11");
    const auto file = write_file("CT - short.json", configs::editor_text(table));
    sign(file);
    loader->open_current_tables_file(q(file));
    const std::vector<std::uint16_t> before = simulator().current_table();
    loader->onclick_write_current_tables();
    settle();
    // The missing member comes out as a KeyError on the unhandled-error channel.
    EXPECT_EQ(take_unhandled_errors().rfind("Unhandled error: KeyError: ", 0), 0u);
    EXPECT_EQ(field_colour(loader->file_entry(LoaderWidget::current_row)), "red");
    // The table is unchanged, so nothing was sent before the member was found missing, and the
    // device is locked again.
    EXPECT_EQ(simulator().current_table(), before);
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_TRUE(held_while_running());
}

// A backup made with the window's button, then chosen as the folder of a
// replacement fresh from the factory and written with Write all.
TEST_F(SettingsLoaderTest, BackupThenWriteAllGivesAReplacementTheSameConfiguration) {
    // The registers are set to marked values that the backup must carry over to the replacement.
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("FTIME[1]")), 4242);
    simulator().set_holding_register(1024 + 5, 999);
    // Register 512 + 12 is word 12 of the access bitmap, whose bit 0 is bit 192, the current
    // table's right in expected_bitmap.
    simulator().set_holding_register(512 + 12, 1);  // the current table's right
    // These snapshots are taken after the changes, so they are what the replacement must end up
    // with.
    const std::vector<std::uint16_t> settings = simulator().settings();
    const std::vector<std::uint16_t> rights = simulator().access_bitmap();
    const std::vector<std::uint16_t> table = simulator().current_table();
    const std::filesystem::path parent = temp_dir / "backups";
    std::filesystem::create_directory(parent);
    std::filesystem::path folder;
    {
        auto loader = make_loader();
        // An empty choice posts no job, so the bridge is not holding and no frame is sent.
        chosen = {""};  // cancelled: nothing happens
        loader->backup_button()->click();
        EXPECT_FALSE(bridge().state().holding);
        settle();
        EXPECT_TRUE(sent_frames().empty());

        chosen = {q(parent)};
        loader->backup_button()->click();
        EXPECT_FALSE(loader->backup_button()->isEnabled()) << "held from the click";
        settle();
        EXPECT_TRUE(held_while_running());
        EXPECT_TRUE(loader->backup_button()->isEnabled());
        // The backup creates exactly one new folder inside the chosen parent.
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), 1);
        folder = std::filesystem::directory_iterator(parent)->path();
        EXPECT_TRUE(log->has(logging::INFO, "Backup written to " + folder.string()));
        // Every frame uses function 3, Read Holding Registers, so a backup never writes to the
        // device.
        for (const trov_modbus::Bytes& frame : sent_frames()) EXPECT_EQ(frame.at(1), 3);
    }

    sim::Options options;
    options.address = device_address;
    // A fresh simulator stands in for the replacement device; the first loader was destroyed at
    // the end of the block above.
    start_device(options);
    auto loader = make_loader();
    chosen = {q(folder)};
    loader->open_directory();
    ASSERT_EQ(field_colour(loader->dir_entry()), "greenyellow");
    loader->onclick_write_all();
    settle();

    // The replacement keeps its own serial number and date code, and its
    // preset becomes the address it answers at.
    std::vector<std::uint16_t> expected = settings;
    // SERIAL and DATE_CODE are expected to be the replacement's own, read from its live settings.
    for (const char* own : {"SERIAL", "DATE_CODE"})
        expected[static_cast<std::size_t>(address_of(own))] =
            simulator().settings()[static_cast<std::size_t>(address_of(own))];
    expected[static_cast<std::size_t>(address_of("MODBUS ADD PRESET"))] = device_address;
    EXPECT_EQ(simulator().saved_settings(), expected);
    EXPECT_EQ(simulator().saved_access_bitmap(), rights);
    EXPECT_EQ(simulator().saved_current_table(), table);
}

// A device that stops answering in the middle of a backup: the log names
// the read that failed, the parent folder stays empty and the windows are
// given back.
TEST_F(SettingsLoaderTest, BackupOfASilentDeviceLeavesNoFolderAndGivesTheWindowsBack) {
    reconnect(0.002);  // before the loader: it keeps the session it was given
    const std::filesystem::path parent = temp_dir / "backups";
    std::filesystem::create_directory(parent);
    auto loader = make_loader();
    simulator().set_silent(true);
    chosen = {q(parent)};
    loader->backup_button()->click();
    settle();

    // A failed backup leaves the parent folder empty, with no partial backup folder.
    EXPECT_TRUE(std::filesystem::is_empty(parent));
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Backup failed: Failed to read the settings (registers 0 to "));
    EXPECT_FALSE(log->has_containing(logging::INFO, "Backup written to"));
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(loader->backup_button()->isEnabled());
}

// The in-house release: identity options.
class InHouseLoaderTest : public SettingsLoaderTest {
protected:
    // Unticked, the address must be typed before anything is written.
    std::unique_ptr<LoaderWidget> keeping_address_loader() {
        auto loader = make_loader("trovik");
        // The box starts unticked, so this click ticks it, and settle lets the read of the
        // device's address finish.
        loader->keep_address_box()->click();
        settle();  // the address the device keeps, read
        return loader;
    }
    // Returns one register from the saved settings, looked up by name.
    std::uint16_t saved(const std::string& name) {
        return simulator().saved_settings()[static_cast<std::size_t>(address_of(name))];
    }
};

// "Keep existing" with a device that misses the reply to the identity read:
// nothing is written in place of what could not be read.
TEST_F(InHouseLoaderTest, FailedIdentityReadStopsTheWriteBeforeAnythingIsWritten) {
    const struct {
        int clean_replies;  // UNLOCK, then the serial number read
        const char* read_error;
        const char* write_error;
    } cases[] = {
        {1, "Failed to read the device serial number: ", "Failed to read the device serial number"},
        {2, "Failed to read the device datecode: ", "Failed to read the date code"},
    };
    auto loader = keeping_address_loader();
    loader->open_settings_file(q(example("Settings")));
    const std::vector<std::uint16_t> live = simulator().settings();
    const std::vector<std::uint16_t> saved_before = simulator().saved_settings();
    for (const auto& c : cases) {
        log->clear();
        forget_holding_samples();
        // A late fault with zero delay lets clean_replies replies through unchanged, then the
        // silent fault swallows the next reply: with 1 the serial read gets no answer, with 2 the
        // date-code read.
        sim::Fault clean{sim::FaultKind::late, c.clean_replies};
        clean.delay = std::chrono::milliseconds(0);
        simulator().inject(clean);
        simulator().inject(sim::Fault{sim::FaultKind::silent, 1});

        loader->onclick_write_settings();
        settle();

        EXPECT_TRUE(log->has_containing(logging::ERROR, c.read_error)) << c.write_error;
        EXPECT_TRUE(log->has(logging::ERROR, std::string("Write settings operation failed: ") + c.write_error));
        EXPECT_FALSE(log->has_containing(logging::INFO, "Serial number: "));
        // Neither the live nor the saved settings change, and the device ends up locked.
        EXPECT_EQ(simulator().settings(), live);
        EXPECT_EQ(simulator().saved_settings(), saved_before);
        EXPECT_FALSE(simulator().unlocked());
        EXPECT_TRUE(held_while_running());
    }
}

// Unticked, the typed address is the one written; one no device can have
// is refused before anything goes out.
TEST_F(InHouseLoaderTest, TypedSlaveAddressIsWrittenOrRefusedBeforeSending) {
    auto loader = make_loader("trovik");
    loader->open_settings_file(q(example("Settings")));
    ASSERT_FALSE(loader->keep_address_box()->isChecked());
    // 0 and 248 fall outside 1 to 247, the range of Modbus slave addresses.
    for (const int refused : {0, 248}) {
        log->clear();
        loader->address_spin()->setValue(refused);
        const std::uint64_t requests = simulator().requests_seen();
        loader->onclick_write_settings();
        // The address is refused at once, before any job is posted, so the bridge is not holding
        // even before settle.
        EXPECT_FALSE(bridge().state().holding) << "no job posted";
        settle();
        EXPECT_EQ(simulator().requests_seen(), requests) << refused;
        EXPECT_TRUE(log->has(logging::ERROR, "Modbus preset address " + std::to_string(refused) +
                                                 " is not between 1 and 247: settings not written"));
    }
    loader->address_spin()->setValue(5);
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("MODBUS ADD PRESET"), 5);
    EXPECT_TRUE(log->has(logging::INFO, "Modbus preset address: 5"));

    // Ticked: the device's own address, whatever the spin box held.
    loader->keep_address_box()->click();
    settle();
    // Ticking the box reads the device's address into the spin box; a 0 typed afterwards is
    // ignored.
    EXPECT_EQ(loader->address_spin()->value(), device_address);
    loader->address_spin()->setValue(0);
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("MODBUS ADD PRESET"), device_address);
}

TEST_F(InHouseLoaderTest, CreationReadsSerialAndDateCode) {
    auto loader = make_loader("trovik");
    ASSERT_NE(loader->options_frame(), nullptr);
    EXPECT_EQ(loader->serial_spin()->value(), device_serial);
    // The spin boxes show 24 * 256 + 5 as week 5 and year 2024.
    EXPECT_EQ(loader->week_spin()->value(), 5);
    EXPECT_EQ(loader->year_spin()->value(), 2024);
    EXPECT_EQ(make_loader("factory")->options_frame(), nullptr);
}

TEST_F(InHouseLoaderTest, AutoIncrementGivesConsecutiveSerialNumbers) {
    auto loader = keeping_address_loader();
    loader->open_settings_file(q(example("Settings")));
    // Button 2 is auto-increment: each write stores the spin box value and then advances it, so
    // 500 and 501 are written and 502 is left showing.
    loader->serial_control()->button(2)->click();
    loader->serial_spin()->setValue(500);
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("SERIAL"), 500);
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("SERIAL"), 501);
    EXPECT_EQ(loader->serial_spin()->value(), 502);
}

TEST_F(InHouseLoaderTest, DateCodeOptions) {
    auto loader = keeping_address_loader();
    loader->set_today([] { return QDate(2024, 12, 30); });  // ISO week 1 of 2025, calendar year 2024
    loader->open_settings_file(q(example("Settings")));

    // Button 2 takes today's date: 30 December 2024 gives ISO week 1 paired with the calendar year
    // 24, which is 24 * 256 + 1.
    loader->datecode_control()->button(2)->click();
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("DATE_CODE"), 24 * 256 + 1);

    // Button 1 writes the typed values: week 33 and year 2031 become 31 * 256 + 33.
    loader->datecode_control()->button(1)->click();
    loader->week_spin()->setValue(33);
    loader->year_spin()->setValue(2031);
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("DATE_CODE"), 31 * 256 + 33);

    // Keep existing, but what the device holds is not a date code.
    for (const std::uint16_t corrupt : {std::uint16_t(20 * 256 + 10), std::uint16_t(25 * 256 + 0)}) {
        simulator().set_holding_register(static_cast<std::uint16_t>(address_of("DATE_CODE")), corrupt);
        log->clear();
        loader->datecode_control()->button(0)->click();
        settle();
        EXPECT_TRUE(log->has(logging::ERROR, "Existing date-code is corrupted")) << corrupt;
        EXPECT_EQ(loader->week_spin()->value(), 1);
        EXPECT_EQ(loader->year_spin()->value(), 2024);
    }
}

TEST_F(InHouseLoaderTest, KeepExistingNeverClampsWhatTheDeviceHolds) {
    // 54321 and week 53 of 2021 are written back exactly as the device holds them, with no
    // spin-box limits applied.
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("SERIAL")), 54321);
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("DATE_CODE")), 21 * 256 + 53);
    auto loader = keeping_address_loader();
    loader->open_settings_file(q(example("Settings")));
    loader->onclick_write_settings();
    settle();
    EXPECT_EQ(saved("SERIAL"), 54321);
    EXPECT_EQ(saved("DATE_CODE"), 21 * 256 + 53);
}

TEST_F(InHouseLoaderTest, WriteAllClearsCountersWhenAsked) {
    auto loader = keeping_address_loader();
    // With the box ticked, Write all also clears the counters, and the device is still locked
    // again afterwards.
    loader->clear_counters_box()->setChecked(true);
    chosen = {q(examples)};
    loader->open_directory();
    loader->onclick_write_all();
    settle();
    EXPECT_TRUE(log->has(logging::INFO, "Clear counters: Succedded"));
    EXPECT_FALSE(simulator().unlocked());
}

}  // namespace
