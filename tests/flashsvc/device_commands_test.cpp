// flashsvc's device commands end to end: the executable against the
// simulated devices on a pty, in this process so that their memory can be
// looked at afterwards.
#include "run_flashsvc.h"
#include "configs/json_text.h"
#include "devices/kinds.h"
#include "devices/rize_device.h"
#include "devices/zedad_device.h"
#include "sim/fault.h"
#include "sim/hex_record.h"
#include "sim/kind_profile.h"
#include "sim/map_view.h"
#include "sim/simulator.h"
#include "tests/sim/received_requests.h"
#include "trov_modbus/modbus.h"

#include <QProcess>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

using flashsvc_testing::Outcome;
using flashsvc_testing::slurp;

Outcome flashsvc(const QStringList& args) { return flashsvc_testing::flashsvc(args, 120000); }

// The records of a CSV text: fields split on commas outside quotes, "" inside
// quotes for one quote.
std::vector<std::vector<std::string>> csv_records(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // For a,"b""c" followed by a newline: the comma ends a, the quote opens, the doubled quote
    // adds one quote, and the newline closes the record {a, b"c}. Commas and newlines inside
    // quotes stay in the field.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // std::exchange hands over the field and leaves it empty for the next one.
            fields.push_back(std::exchange(field, {}));
        } else if (c == '\n') {
            fields.push_back(std::exchange(field, {}));
            records.push_back(std::exchange(fields, {}));
        } else {
            field += c;
        }
    }
    // A last record with no closing newline is left out, so the text given must end in one.
    return records;
}

// Always reads from the Ze-DAD folder: example("CT") reads "Ze-DAD CT - example.json".
configs::Json example(const std::string& kind) {
    return configs::parse_json(slurp(fs::path(EXAMPLES_DIR) / "zedad" / ("Ze-DAD " + kind + " - example.json")));
}

class DeviceCommandsTest : public ::testing::Test {
protected:
    // The options default to the simulator's own, and a subclass passes another kind. The
    // simulator is built here and started in SetUp.
    explicit DeviceCommandsTest(sim::Options options = {}) : sim(std::move(options)) {}

    void SetUp() override {
        sim.start();
        // The process id keeps test processes that run at the same time in separate folders, and
        // TearDown removes the folder.
        scratch = fs::temp_directory_path() / ("flashsvc_test." + std::to_string(::getpid()));
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // A generous reply time-out: the machines running the tests are busy.
    Outcome run(QStringList args) {
        // The port and time-out go before the command, as global options.
        return flashsvc(QStringList{"--port", QString::fromStdString(sim.slave_path()), "--timeout", "0.5"} + args);
    }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = scratch / name;
        // Parent folders are made, so names with a subfolder such as "a/..." keep each case's file
        // apart.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Turns a std::string into the QString the argument lists take.
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    sim::Simulator sim;
    fs::path scratch;
};

TEST_F(DeviceCommandsTest, LoadOfTheExampleFolderLeavesTheDeviceHoldingItSavedAndLocked) {
    // Records the working settings before the load, to show that the identity registers keep the
    // device's own values.
    const std::vector<std::uint16_t> before = sim.settings();
    const Outcome r = run({"load", EXAMPLES_DIR "/zedad"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Write settings: Succedded"));
    EXPECT_THAT(r.err, HasSubstr("Write current table: Succedded"));
    // The read-back summary must come before the final line, which sums up what was written, saved
    // and verified.
    EXPECT_THAT(r.err, ContainsRegex("INFO - Verified: [0-9]+ registers, access rights, 1 table\n.*INFO - Write all "
                                     "done: settings, access, current table written, saved and verified, device "
                                     "locked"));

    const configs::Json settings = example("Settings");
    const std::vector<std::uint16_t> saved = sim.saved_settings();
    // The saved and working copies agree, so nothing was changed after the save.
    EXPECT_EQ(saved, sim.settings());
    const devices::ZeDAD map(nullptr, 1, std::nullopt);
    // For each setting register, the identity ones keep their old value and the preset holds 1,
    // the simulator's address. Any other register the file names holds the file's value.
    for (const devices::Register* reg : map.rw_list) {
        SCOPED_TRACE(reg->name);
        const auto address = static_cast<std::size_t>(reg->address);
        // The identity is the device's own: serial number and date code kept,
        // the preset the address it answers at.
        if (reg->name == "SERIAL" || reg->name == "DATE_CODE") {
            EXPECT_EQ(saved.at(address), before.at(address));
        } else if (reg->name == "MODBUS ADD PRESET") {
            EXPECT_EQ(saved.at(address), 1);
        } else if (settings.contains(reg->name)) {
            EXPECT_EQ(saved.at(address), settings.at(reg->name).get<long>());
        }
    }

    const configs::Json table = example("CT");
    std::vector<std::uint16_t> expected_table;
    // The table is stored row by row, three words per row (CURRENT_j, MAX_FREQUENCY_j,
    // MAX_FTIME_j), so 12 × 3 = 36 words and word 4 is MAX_FREQUENCY_1.
    for (int j = 0; j < 12; ++j)
        for (const char* member : {"CURRENT_", "MAX_FREQUENCY_", "MAX_FTIME_"})
            expected_table.push_back(table.at(member + std::to_string(j)).get<std::uint16_t>());
    // The saved table must match word for word, in that order.
    EXPECT_EQ(sim.saved_current_table(), expected_table);

    const std::vector<std::uint16_t> access = sim.saved_access_bitmap();
    // The saved and working rights agree after the load.
    EXPECT_EQ(access, sim.access_bitmap());
    EXPECT_NE(access, std::vector<std::uint16_t>(16, 0));
    // Bit 0 of rights word 12 is the current table's right, set as the file's CURRENT_TABLE_ACCESS
    // says.
    EXPECT_EQ(access[12] & 1, example("Access").at("CURRENT_TABLE_ACCESS").get<int>());
    EXPECT_FALSE(sim.unlocked());
}

// A device that acknowledges a write and keeps its old value fails the load,
// named; --no-verify lets that through unseen.
TEST_F(DeviceCommandsTest, LoadCatchesADroppedWriteUnlessTheReadBackIsTurnedOff) {
    // A driver with no link serves only as the map that gives HW_REV's address.
    const auto hw_rev =
        static_cast<std::uint16_t>(devices::ZeDAD(nullptr, 1, std::nullopt).find_register("HW_REV").address);
    const int hw_rev_written = example("Settings").at("HW_REV").get<int>();
    // The device starts one above the file's value, so a dropped write leaves a difference the
    // read-back can name.
    sim.set_holding_register(hw_rev, static_cast<std::uint16_t>(hw_rev_written + 1));
    // SERIAL and DATE_CODE go first and are written back unchanged.
    sim.inject(sim::parse_fault("drop_write,count=3"));
    const Outcome r = run({"load", EXAMPLES_DIR "/zedad"});
    // A failed verify ends the load with status 1 before the final summary, and the device is
    // still locked again.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR - Verify failed: HW_REV reads " + std::to_string(hw_rev_written + 1) + ", " +
                                 std::to_string(hw_rev_written) + " was written; 1 difference"));
    EXPECT_THAT(r.err, Not(HasSubstr("Write all done")));
    EXPECT_FALSE(sim.unlocked());

    // The fault is armed again for the second run.
    sim.inject(sim::parse_fault("drop_write,count=3"));
    const Outcome unverified = run({"load", "--no-verify", EXAMPLES_DIR "/zedad"});
    EXPECT_EQ(unverified.status, 0) << unverified.err;
    EXPECT_THAT(unverified.err, HasSubstr("written and saved, device locked (not verified)"));
    // Without the read-back the run reports success while the device keeps the old value.
    EXPECT_EQ(sim.settings().at(hw_rev), hw_rev_written + 1);
}

TEST_F(DeviceCommandsTest, ProgramLeavesTheDeviceRunningTheFileItsImageEqualToIt) {
    const std::vector<std::string> lines = sim::make_firmware_hex(2048, 0x8000, 7);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // The name holds Do-DOR-Izaz, which the Ze-DAD's program command asks for.
    const std::string file = write("release/Do-DOR-Izaz_v3.hex", text);

    const Outcome r = run({"program", q(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    // The device's image equals the file's, and the device has left its bootloader.
    EXPECT_EQ(sim.program_image(), sim::image_from_hex_lines(lines));
    EXPECT_FALSE(sim.in_bootloader());
    // The progress line must reach all records, N/N at 100%.
    EXPECT_THAT(r.err,
                HasSubstr("records " + std::to_string(lines.size()) + "/" + std::to_string(lines.size()) + "  100%"));
    EXPECT_THAT(r.err, HasSubstr("Progamming operation succeeded"));
}

TEST_F(DeviceCommandsTest, RefusedFilesExitOneAndSendNothing) {
    configs::Json tampered = example("Settings");
    // Changing one value by one keeps the text valid JSON, so only the checksum check can refuse
    // it.
    tampered["VIN_MIN"] = tampered["VIN_MIN"].get<long>() + 1;
    const std::string firmware = [] {
        std::string t;
        for (const auto& l : sim::make_firmware_hex(256)) t += l + "\n";
        return t;
    }();
    // Cut at the last ':', the start of the last record, so the file has no final record.
    const std::string no_end = firmware.substr(0, firmware.rfind(':'));
    struct Case {
        QStringList args;
        std::string message;
    };
    // Each case is refused on the file alone: a bad checksum, unreadable JSON, a name of the wrong
    // form, an unsigned file, a wrong firmware name, a missing end record or a missing file.
    const Case cases[] = {
        {{"load", q(write("a/Ze-DAD Settings - edited.json", configs::dumps(tampered, 4)))},
         "Json file is corrupted (bad checksum)"},
        {{"load", q(write("b/Ze-DAD Settings - x.json", "{ not json"))}, "Error while loading Json file"},
        {{"load", q(write("c/settings.json", "{}"))}, "Json file name does not match expected format"},
        {{"load", q(write("d/Ze-DAD Access - x.json", "{}"))}, "Error while loading Json file"},
        {{"program", q(write("e/ZeDAD-Proc.hex", firmware))},
         "Loaded filename does not match (shall contains Do-DOR-Izaz)"},
        {{"program", q(write("f/Do-DOR-Izaz.hex", no_end))}, "Firmware file refused"},
        {{"program", q((scratch / "Do-DOR-Izaz-missing.hex").string())}, "Firmware file refused"},
        {{"table", "current", "write", q(write("g/Ze-DAD CT - unsigned.json", "{\"CURRENT_0\": 1}"))},
         "Error while loading Json file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    // Across all the cases, not one request reached the device.
    EXPECT_EQ(sim.requests_seen(), 0u);
}

TEST_F(DeviceCommandsTest, DryRunPrintsWhatWouldBeWrittenAndSendsNothing) {
    for (const QStringList& args : {QStringList{"load", "--dry-run", EXAMPLES_DIR "/zedad"},
                                    QStringList{"load", "--dry-run", EXAMPLES_DIR "/zedad/Ze-DAD CT - example.json"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The plan is the same whether the table file comes in its folder or alone.
        EXPECT_THAT(r.out, HasSubstr("current table file:\n  36 words at 1024: "));
    }
    // Runs again for the whole folder to look at the plan's lines.
    const Outcome all = run({"load", "--dry-run", EXAMPLES_DIR "/zedad"});
    // The serial number at address 0 is planned as the device's own, not the file's value.
    EXPECT_THAT(all.out, HasSubstr("SERIAL (0) = the device's own\n"));
    EXPECT_THAT(all.out, HasSubstr("order: UNLOCK, setting, SAVE_SETTINGS"));
    EXPECT_EQ(sim.requests_seen(), 0u);
    // Without a port as well: nothing is opened.
    EXPECT_EQ(flashsvc({"load", "--dry-run", EXAMPLES_DIR "/zedad"}).status, 0);
}

// Each configuration's kind against each kind's example folder, without a
// device: its own folder would be written; any other is refused, naming the
// file and the kind, and prints no plan.
TEST(FlashsvcLoadDryRun, EachKindTakesItsOwnExamplesAndRefusesEveryOthers) {
    // Pairs each kind with one of its configurations, customer or factory. Each configuration is
    // then tried on every kind's example folder, 16 runs in all.
    const std::pair<std::string, QString> kinds[] = {{"zedad", "zedad_customer_config"},
                                                     {"rize2", "rize2_factory_config"},
                                                     {"rize1", "rize1_factory_config"},
                                                     {"morvane", "morvane_customer_config"}};
    for (const auto& [config_kind, config] : kinds) {
        // The second name is unused; only the folder's kind is needed.
        for (const auto& [folder_kind, unused] : kinds) {
            SCOPED_TRACE(folder_kind + " files, " + config.toStdString());
            const Outcome r = flashsvc(
                {"--config", config, "load", "--dry-run", QString::fromStdString(EXAMPLES_DIR "/" + folder_kind)});
            if (folder_kind == config_kind) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_THAT(r.err, Not(HasSubstr("does not fit")));
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_THAT(r.err, HasSubstr("Error while loading Json file: "));
            // The message names the configuration's kind by its display name, such as Ri-ZE 2.x.
            EXPECT_THAT(r.err, HasSubstr(" does not fit a " + devices::kind_by_id(config_kind).name + ": "));
            EXPECT_THAT(r.out, Not(HasSubstr("order:")));
        }
    }
    // A single table file the kind does not keep.
    const Outcome ct = flashsvc(
        {"--config", "rize2_factory_config", "load", "--dry-run", EXAMPLES_DIR "/zedad/Ze-DAD CT - example.json"});
    // A lone table file is checked against the kind too, and the Ri-ZE 2.x keeps no current table.
    EXPECT_EQ(ct.status, 1);
    EXPECT_THAT(ct.err, HasSubstr("Error while loading Json file: Ze-DAD CT - example.json does not fit a Ri-ZE 2.x: "
                                  "it keeps no current table"));
}

TEST_F(DeviceCommandsTest, TableReadThenSignedWriteWithSave) {
    // The file name fits the CT pattern, so the same file is accepted for writing once it is
    // signed.
    const std::string file = (scratch / "Ze-DAD CT - read.json").string();
    const Outcome read = run({"table", "current", "read", q(file)});
    ASSERT_EQ(read.status, 0) << read.err;
    configs::Json table = configs::parse_json(slurp(file));
    ASSERT_EQ(table.size(), 36u);
    // MAX_FTIME_11 is the last member, at word 11 × 3 + 2 = 35.
    EXPECT_EQ(table.at("MAX_FTIME_11").get<std::uint16_t>(), sim.current_table().at(35));

    table["CURRENT_0"] = 777;
    std::ofstream(file, std::ios::binary) << configs::dumps(table, 4);
    // The edit left the file unsigned. sign runs without a port and makes the file acceptable
    // again.
    EXPECT_EQ(flashsvc({"sign", q(file)}).status, 0);
    const Outcome written = run({"table", "current", "write", q(file), "--save"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(sim.current_table().at(0), 777);
    // --save leaves the value in both the working and the saved copy.
    EXPECT_EQ(sim.saved_current_table().at(0), 777);
    // A table write with --save also locks the device again.
    EXPECT_FALSE(sim.unlocked());
}

TEST_F(DeviceCommandsTest, AreasAsCsvAndStatusAsTheWindowShowsIt) {
    const Outcome areas = run({"areas", "--csv"});
    ASSERT_EQ(areas.status, 0) << areas.err;
    // A header line plus one line per area gives 1 + 128 = 129.
    EXPECT_EQ(std::count(areas.out.begin(), areas.out.end(), '\n'), 129);
    // The first area row starts with its index 0.
    EXPECT_THAT(areas.out, HasSubstr("\n0,"));

    const Outcome status = run({"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("] Ready"));
    EXPECT_THAT(status.out, HasSubstr("Temperature"));

    // Two samples, as CSV; --count needs --watch.
    const Outcome watch = run({"status", "--watch", "--count", "2", "--csv"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    const std::vector<std::vector<std::string>> rows = csv_records(watch.out);
    // A header plus 23 rows per sample for two samples gives 1 + 2 × 23 = 47 records.
    ASSERT_EQ(rows.size(), 1u + 2 * 23);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "name", "label", "value", "text", "expected"}));
    // Local time to the millisecond; regex_match needs the whole field to match.
    const std::regex iso_time(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3})");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Each row must have the header's six columns.
        ASSERT_EQ(rows[i].size(), rows[0].size()) << "row " << i;
        EXPECT_TRUE(std::regex_match(rows[i][0], iso_time)) << rows[i][0];
    }
}

TEST_F(DeviceCommandsTest, TrafficRecordsTheDeviceCommandsFramesToo) {
    const std::string file = (scratch / "traffic.csv").string();
    // --traffic records every frame of the run to a CSV file.
    const Outcome r = run({"--traffic", q(file), "status"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream rows(slurp(file));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "time_us,local_time,direction,length,bytes,verdict");
    // Every request has its reply: a good frame, or the exception of a read
    // the kind check expects the device to refuse.
    const auto ends_with = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    int sent = 0, answered = 0, refused = 0;
    while (std::getline(rows, row)) {
        // Each bool adds 0 or 1. A TX row is a request sent, and the row endings mark each reply's
        // verdict.
        sent += row.find(",TX,") != std::string::npos;
        answered += ends_with(row, ",Frame_OK");
        refused += ends_with(row, ",Modbus Exception");
    }
    EXPECT_GT(sent, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(answered + refused, sent);
}

TEST_F(DeviceCommandsTest, CommandLinesTheDeviceCommandsCannotRunExitTwo) {
    struct Case {
        QStringList args;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {{"table", "energy", "read", "x.json"},
         "ArgumentError: configuration zedad_customer_config has no energy table\n"},
        {{"table", "current", "read", "x.json", "--save"}, "ArgumentError: --save goes with write\n"},
        {{"--hack", "corrupt_crc", "status"}, "ArgumentError: --hack is for the bus commands\n"},
        {{"--repeat", "3", "areas"}, "ArgumentError: --repeat is for the bus commands\n"},
        {{"status", "--count", "2"}, "ArgumentError: --count needs --watch\n"},
        {{"program", "a.hex", "--quick", "--normal"}, "ArgumentError: --quick excludes --normal\n"},
        {{"program"}, "ArgumentError: program needs FILE, a firmware folder or --ht FILE\n"},
        {{"program", "--ht", "ReVA_ZE.hex"}, "ArgumentError: --ht needs a device kind with two processors, not Ze-DAD\n"},
        {{"--address", "300", "status"}, "ValueError: Modbus address shall be in [0..247]\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case must end with status 2 and exactly this one error line, and the check at the
        // end shows no request was sent.
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, c.err);
    }
    // Without --port a device command cannot run, and that too is an argument error.
    EXPECT_EQ(flashsvc({"status"}).err, "ArgumentError: --port is needed to reach the device\n");
    EXPECT_EQ(sim.requests_seen(), 0u);
}

TEST_F(DeviceCommandsTest, SilentDeviceExitsOne) {
    sim.set_silent(true);
    const Outcome r = run({"status"});
    EXPECT_EQ(r.status, 1);
    // A device that never answers gives an empty frame on the first read and status 1.
    EXPECT_THAT(r.err, HasSubstr("Modbus read registers failed: Empty frame"));
}

TEST_F(DeviceCommandsTest, BackupVerifiesAndLoadsOntoAFreshDevice) {
    // The current table's 36 words at 1024 get the values 50 to 85.
    for (std::uint16_t i = 0; i < 36; ++i) sim.set_holding_register(1024 + i, 50 + i);
    sim.set_holding_register(20, 333);      // FTIME[0]
    sim.set_holding_register(512 + 12, 1);  // the current table's right
    // Records the state of the serviced device, to compare with what the fresh device saves.
    const std::vector<std::uint16_t> settings = sim.settings();
    const std::vector<std::uint16_t> rights = sim.access_bitmap();
    const std::vector<std::uint16_t> table = sim.current_table();

    // backup prints only the new folder's path, on one line.
    const Outcome backup = run({"backup", q(scratch.string())});
    ASSERT_EQ(backup.status, 0) << backup.err;
    ASSERT_EQ(std::count(backup.out.begin(), backup.out.end(), '\n'), 1);
    const std::string folder = backup.out.substr(0, backup.out.size() - 1);
    // The backup folder is made inside the folder given.
    EXPECT_EQ(fs::path(folder).parent_path(), scratch);
    // The log line names the same folder as the output.
    EXPECT_THAT(backup.err, HasSubstr("INFO - Backup written to " + folder));
    QStringList files;
    for (const auto& e : fs::directory_iterator(folder)) files << q(e.path().string());
    // Three files: settings, access rights and the current table.
    EXPECT_EQ(files.size(), 3);
    const Outcome verify = flashsvc(QStringList{"verify"} + files);
    // Every backup file passes verify, so a backup can be loaded as it is.
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;

    // A second simulator with default options, reached on its own port.
    sim::Simulator fresh{sim::Options{}};
    fresh.start();
    // The backup folder is loaded as a whole onto the fresh device.
    const Outcome load = flashsvc({"--port", q(fresh.slave_path()), "--timeout", "0.5", "load", q(folder)});
    ASSERT_EQ(load.status, 0) << load.err;
    // Both devices left the factory with the same identity.
    EXPECT_EQ(fresh.saved_settings(), settings);
    EXPECT_EQ(fresh.saved_access_bitmap(), rights);
    EXPECT_EQ(fresh.saved_current_table(), table);
}

TEST_F(DeviceCommandsTest, BackupOfASilentDeviceExitsOneAndMakesNoFolder) {
    sim.set_silent(true);
    const Outcome r = run({"backup", q(scratch.string())});
    EXPECT_EQ(r.status, 1);
    // Nothing on the output, not even a folder path.
    EXPECT_EQ(r.out, "");
    // A backup is filed as this kind's: a device that cannot be told gives none.
    EXPECT_THAT(r.err, HasSubstr("ERROR - Cannot tell whether the device at address 1 is a Ze-DAD: it does not "
                                 "answer; nothing is read"));
    // No backup folder was left in scratch.
    EXPECT_TRUE(fs::is_empty(scratch));
}

// The Ri-ZE 2.x: its four files and its two tables.
class RiZEDeviceCommandsTest : public DeviceCommandsTest {
protected:
    // The Ri-ZE 2.x simulator answers at address 5, so every run passes --address 5 with its
    // configuration.
    RiZEDeviceCommandsTest() : DeviceCommandsTest(rize2()) {}
    static sim::Options rize2() {
        sim::Options o;
        o.kind = "rize2";
        o.address = 5;
        return o;
    }
    // Prepends the factory configuration and the address to any command line.
    Outcome run_rize(QStringList args) {
        return run(QStringList{"--config", "rize2_factory_config", "--address", "5"} + args);
    }
    static configs::Json rize_example(const std::string& kind) {
        return configs::parse_json(slurp(fs::path(EXAMPLES_DIR) / "rize2" / ("Ri-ZE " + kind + " - example.json")));
    }
};

TEST_F(RiZEDeviceCommandsTest, LoadOfTheExampleFolderWritesBothTablesSavedAndLocked) {
    const std::vector<std::uint16_t> before = sim.settings();
    const Outcome r = run_rize({"load", EXAMPLES_DIR "/rize2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Write ftime table: Succedded"));
    EXPECT_THAT(r.err, HasSubstr("Write energy table: Succedded"));

    const configs::Json settings = rize_example("Settings");
    const std::vector<std::uint16_t> saved = sim.saved_settings();
    const devices::rize_device::RiZE map(nullptr, 1, std::nullopt);
    for (const devices::Register* reg : map.rw_list) {
        SCOPED_TRACE(reg->name);
        const auto address = static_cast<std::size_t>(reg->address);
        // The preset holds 5, the address the device answers at. Every other setting must be named
        // in the file, or .at throws.
        if (reg->name == "SERIAL" || reg->name == "DATE_CODE") EXPECT_EQ(saved.at(address), before.at(address));
        else if (reg->name == "MODBUS ADD PRESET") EXPECT_EQ(saved.at(address), 5);
        else EXPECT_EQ(saved.at(address), settings.at(reg->name).get<long>());
    }
    const configs::Json energy = rize_example("ET"), ftime = rize_example("FT");
    std::vector<std::uint16_t> expected_energy, expected_ftime;
    // The energy table is 16 rows of four words, 64 in all. The flash-time table is 16 E rows of
    // 32 U words, 512 in all, stored row by row, so word 33 is E1 U1.
    for (int j = 0; j < 16; ++j)
        for (const char* member : {"ENERGY_", "START_FTIME_", "MIN_FTIME_", "MAX_FTIME_"})
            expected_energy.push_back(energy.at(member + std::to_string(j)).get<std::uint16_t>());
    for (int e = 0; e < 16; ++e)
        for (int u = 0; u < 32; ++u)
            expected_ftime.push_back(ftime.at("E" + std::to_string(e) + " U" + std::to_string(u)).get<std::uint16_t>());
    // The saved tables equal the examples' words, in that order.
    EXPECT_EQ(sim.saved_table("energy"), expected_energy);
    EXPECT_EQ(sim.saved_table("ftime"), expected_ftime);
    // The saved rights match the working ones.
    EXPECT_EQ(sim.saved_access_bitmap(), sim.access_bitmap());
    EXPECT_FALSE(sim.unlocked());
}

TEST_F(RiZEDeviceCommandsTest, EnergyAndFtimeTablesReadThenSignedWriteWithSave) {
    // Each table with its file name, its last member and its word count.
    const std::tuple<const char*, const char*, const char*, int> tables[] = {
        {"energy", "Ri-ZE ET - read.json", "MAX_FTIME_15", 64},
        {"ftime", "Ri-ZE FT - read.json", "E15 U31", 512},
    };
    for (const auto& [table, name, last, size] : tables) {
        SCOPED_TRACE(table);
        const std::string file = (scratch / name).string();
        const Outcome read = run_rize({"table", table, "read", q(file)});
        ASSERT_EQ(read.status, 0) << read.err;
        configs::Json json = configs::parse_json(slurp(file));
        ASSERT_EQ(json.size(), static_cast<std::size_t>(size));
        // The last member of the file maps to the table's last word.
        EXPECT_EQ(json.at(last).get<std::uint16_t>(), sim.table(table).back());

        json[last] = 4321;
        std::ofstream(file, std::ios::binary) << configs::dumps(json, 4);
        // The edited file is unsigned and is refused with status 1 until sign has run.
        EXPECT_EQ(run_rize({"table", table, "write", q(file)}).status, 1) << "unsigned";
        EXPECT_EQ(flashsvc({"sign", q(file)}).status, 0);
        const Outcome written = run_rize({"table", table, "write", q(file), "--save"});
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(sim.table(table).back(), 4321);
        // The working and saved tables both end in the new value.
        EXPECT_EQ(sim.saved_table(table).back(), 4321);
        EXPECT_FALSE(sim.unlocked());
    }
}

// Both processors: BT from a file, HT with --ht, or both from one folder;
// every file is checked before anything is sent.
TEST_F(RiZEDeviceCommandsTest, ProgramTakesBothProcessorsFilesFromAFolder) {
    const auto hex = [](const std::vector<std::string>& lines) {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    };
    // Two different images for the two processors, so each can be told apart on the device.
    const std::vector<std::string> bt = sim::make_firmware_hex(512, 0x8000, 8);
    const std::vector<std::string> ht = sim::make_firmware_hex(256, 0x4000, 9);
    // One folder holds the BT file and the HT file, each in a subfolder.
    write("fw/bt/VuVO_ZU_2.20.hex", hex(bt));
    const std::string ht_file = write("fw/ht/ReVA_ZE_2.20.hex", hex(ht));

    // A folder lacking one side, or a wrong HT name, is refused before anything is sent.
    write("bt only/VuVO_ZU_2.20.hex", hex(bt));
    Outcome r = run_rize({"program", q((scratch / "bt only").string())});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Only BT firmware file found"));
    r = run_rize({"program", "--ht", q(write("VuVO_ZU_as_ht.hex", hex(ht)))});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Loaded filename does not match (shall contains ReVA_ZE)"));
    // Neither refusal sent anything to the device.
    EXPECT_EQ(sim.requests_seen(), 0u);

    r = run_rize({"program", q((scratch / "fw").string())});
    ASSERT_EQ(r.status, 0) << r.err;
    // The folder run programs both processors and ends with ReVA_ZE running.
    EXPECT_THAT(r.err, HasSubstr("Both BT and HT firmware files loaded successfully"));
    EXPECT_THAT(r.err, HasSubstr("Start BT programming operation"));
    EXPECT_THAT(r.err, HasSubstr("Now running: ReVA_ZE"));
    EXPECT_EQ(sim.program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
    EXPECT_EQ(sim.program_image(sim::Processor::ht), sim::image_from_hex_lines(ht));

    const std::vector<std::string> ht2 = sim::make_firmware_hex(128, 0x4000, 10);
    // With --ht alone only the HT processor is programmed, and the BT image stays as it was.
    r = run_rize({"program", "--normal", "--ht", q(write("ReVA_ZE_2.21.hex", hex(ht2)))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Start BT programming operation")));
    EXPECT_EQ(sim.program_image(sim::Processor::ht), sim::image_from_hex_lines(ht2));
    EXPECT_EQ(sim.program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
}

}  // namespace

namespace {

// The signed examples of a tube kind, written by flashsvc load into its
// simulator: settings (the identity kept), rights and tables saved, locked.
struct TubeLoad {
    // The simulator's kind; config is the configuration passed, and folder is the examples folder
    // under EXAMPLES_DIR.
    const char* kind;
    const char* config;
    const char* folder;
    const char* device;               // file name prefix
    std::vector<const char*> loaded;  // a folder ("") or single files by their kind
    std::vector<const char*> tables;  // "ET", "FT"
};

// Uses the same row-by-row layouts as the tables: ET is 16 × 4 = 64 words, and anything else is
// read as FT, 16 × 32 = 512 words.
std::vector<std::uint16_t> table_words(const configs::Json& doc, const std::string& kind) {
    std::vector<std::uint16_t> words;
    if (kind == "ET") {
        for (int j = 0; j < 16; ++j)
            for (const char* member : {"ENERGY_", "START_FTIME_", "MIN_FTIME_", "MAX_FTIME_"})
                words.push_back(doc.at(member + std::to_string(j)).get<std::uint16_t>());
    } else {
        for (int e = 0; e < 16; ++e)
            for (int u = 0; u < 32; ++u)
                words.push_back(doc.at("E" + std::to_string(e) + " U" + std::to_string(u)).get<std::uint16_t>());
    }
    return words;
}

}  // namespace

TEST(FlashsvcTubeKinds, LoadWritesAndSavesTheExamplesOfEachKind) {
    // The Ri-ZE 1.x loads its whole folder; the Morvane takes three single files and has no
    // flash-time table.
    const TubeLoad cases[] = {
        {"rize1", "rize1_factory_config", "rize1", "Ri-ZE", {""}, {"ET", "FT"}},
        {"morvane", "morvane_factory_config", "morvane", "Morvane", {"Settings", "Access", "ET"}, {"ET"}},
    };
    for (const TubeLoad& c : cases) {
        SCOPED_TRACE(c.kind);
        sim::Options options;
        options.kind = c.kind;
        // Zero HT start and switch times, so those waits take no time.
        options.ht_start_time = options.ht_switch_time = std::chrono::milliseconds(0);
        sim::Simulator sim(options);
        sim.start();
        const fs::path folder = fs::path(EXAMPLES_DIR) / c.folder;
        auto file = [&](const std::string& kind) {
            return folder / (std::string(c.device) + " " + kind + " - example.json");
        };
        QStringList args{"--config",  c.config, "--port", QString::fromStdString(sim.slave_path()),
                         "--timeout", "0.5",    "load"};
        // An empty name stands for the folder itself, and any other name for that kind's example
        // file.
        for (const char* kind : c.loaded) args << QString::fromStdString(*kind ? file(kind).string() : folder.string());
        const std::vector<std::uint16_t> before = sim.settings();
        const Outcome r = flashsvc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("Write settings: Succedded"));

        const configs::Json settings = configs::parse_json(slurp(file("Settings")));
        const std::vector<std::uint16_t> saved = sim.saved_settings();
        // The working and saved settings agree after the load.
        EXPECT_EQ(saved, sim.settings());
        for (const auto& [name, value] : settings.items()) {
            // CHECKSUM is part of the file, not a register.
            if (name == "CHECKSUM") continue;
            SCOPED_TRACE(name);
            // The address is looked up in the map of this kind's simulator profile.
            const std::size_t address = sim::MapView(*sim::profile_of(c.kind).map).address(name);
            if (name == "SERIAL" || name == "DATE_CODE") {
                EXPECT_EQ(saved.at(address), before.at(address)) << "the device's own identity";
            } else if (name != "MODBUS ADD PRESET") {
                EXPECT_EQ(saved.at(address), value.get<long>());
            }
        }
        // ET is checked against the energy table and FT against the flash-time table.
        for (const char* table : c.tables)
            EXPECT_EQ(sim.saved_table(std::string(table) == "ET" ? "energy" : "ftime"),
                      table_words(configs::parse_json(slurp(file(table))), table))
                << table;
        // The saved rights match the working ones, and the device is locked again.
        EXPECT_EQ(sim.saved_access_bitmap(), sim.access_bitmap());
        EXPECT_FALSE(sim.unlocked());
    }
}

TEST(FlashsvcTubeKinds, MorvaneFirmwareHasNoNamePattern) {
    sim::Options options;
    options.kind = "morvane";
    sim::Simulator sim(options);
    sim.start();
    // The file name has no kind pattern at all and is still accepted.
    const std::vector<std::string> lines = sim::make_firmware_hex(2048, 0x0000, 9);
    // A temporary file named by the process id, so parallel runs don't share it.
    const fs::path file = fs::temp_directory_path() / ("morvane_fw." + std::to_string(::getpid()) + ".hex");
    {
        std::ofstream out(file);
        for (const auto& l : lines) out << l << "\n";
    }
    const Outcome r =
        flashsvc({"--config", "morvane_customer_config", "--port", QString::fromStdString(sim.slave_path()),
                  "--timeout", "0.5", "program", QString::fromStdString(file.string())});
    // The file is removed before the asserts, so a failing run leaves nothing behind.
    fs::remove(file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim.program_image(), sim::image_from_hex_lines(lines));
    EXPECT_FALSE(sim.in_bootloader());
    EXPECT_THAT(r.err, HasSubstr("Device is running: Boot"));
}

// A serviced device of each tube kind backed up, its files verified, and
// loaded onto a device of the same kind fresh from the factory: the Ri-ZE
// 1.x's as a folder, the Morvane's (no settings loader) as single files.
TEST(FlashsvcTubeKinds, BackupVerifiesAndLoadsOntoAFreshDeviceOfEachKind) {
    const struct {
        const char* kind;
        const char* config;
        bool load_folder;
        std::vector<const char*> tables;  // the simulator's names
    } cases[] = {
        {"rize1", "rize1_customer_config", true, {"ftime", "energy"}},
        {"morvane", "morvane_customer_config", false, {"energy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sim::Options options;
        options.kind = c.kind;
        options.ht_start_time = options.ht_switch_time = std::chrono::milliseconds(0);
        // Each call makes and starts a new simulator with the same options. Assigning its result
        // replaces, and so ends, the previous one.
        const auto start = [&options] {
            auto sim = std::make_unique<sim::Simulator>(options);
            sim->start();
            return sim;
        };
        const auto svc = [&c](const sim::Simulator& sim, QStringList args) {
            return flashsvc(QStringList{"--config", c.config, "--port", QString::fromStdString(sim.slave_path()),
                                        "--timeout", "0.5"} +
                            args);
        };
        std::unique_ptr<sim::Simulator> sim = start();
        // A preset changed from the factory value, so the load onto the fresh device has something
        // to carry over.
        sim->set_holding_register(
            static_cast<std::uint16_t>(sim::MapView(*sim::profile_of(c.kind).map).address("FTIME_PRESET")), 321);
        // Both table rights granted: the Morvane's files carry the flash-time
        // table's right too.
        sim->set_holding_register(512 + 12, 0x0003);
        // Energies of 100 to 160: the Ri-ZE's J/100 and the Morvane's J alike.
        for (std::uint16_t i = 0; i < 64; ++i) sim->set_holding_register(2048 + i, 100 + i);
        // Only the kind with two tables gets its 512 flash-time words at 1024 set to 30 and up.
        for (std::uint16_t i = 0; i < 512 && c.tables.size() == 2; ++i) sim->set_holding_register(1024 + i, 30 + i);
        // Snapshots of the serviced device, to compare with what the fresh device saves.
        const std::vector<std::uint16_t> settings = sim->settings();
        const std::vector<std::uint16_t> rights = sim->access_bitmap();
        std::vector<std::vector<std::uint16_t>> tables;
        for (const char* t : c.tables) tables.push_back(sim->table(t));

        // One parent folder per process for the backup.
        const fs::path parent = fs::temp_directory_path() / ("flashsvc_backup." + std::to_string(::getpid()));
        fs::create_directories(parent);
        const Outcome backup = svc(*sim, {"backup", QString::fromStdString(parent.string())});
        ASSERT_EQ(backup.status, 0) << backup.err;
        EXPECT_THAT(backup.err, ::testing::Not(HasSubstr("WARNING")));
        // The folder's path is the first line of the output.
        const std::string folder = backup.out.substr(0, backup.out.find('\n'));
        QStringList files;
        for (const auto& e : fs::directory_iterator(folder)) files << QString::fromStdString(e.path().string());
        // A settings file and an access file, plus one file per table.
        EXPECT_EQ(files.size(), static_cast<int>(2 + c.tables.size()));
        const Outcome verify = flashsvc(QStringList{"verify"} + files);
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;

        // A fresh device of the same kind replaces the serviced one.
        sim = start();
        // load_folder chooses between the folder and the list of single files.
        const Outcome load =
            svc(*sim, QStringList{"load"} + (c.load_folder ? QStringList{QString::fromStdString(folder)} : files));
        // The backup is removed before the asserts, so a failed load leaves no folder behind.
        fs::remove_all(parent);
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_THAT(load.err, ::testing::Not(HasSubstr("WARNING")));
        // Both devices left the factory with the same identity.
        EXPECT_EQ(sim->saved_settings(), settings);
        EXPECT_EQ(sim->saved_access_bitmap(), rights);
        for (std::size_t t = 0; t < tables.size(); ++t)
            EXPECT_EQ(sim->saved_table(c.tables[t]), tables[t]) << c.tables[t];
        EXPECT_FALSE(sim->unlocked());
    }
}

// A simulated device with every request it receives noted, and flashsvc
// pointed at it with the Ze-DAD's customer configuration.
struct WatchedDevice {
    explicit WatchedDevice(sim::Options o) {
        // received.watching returns options under which every request the simulator receives is
        // noted, and the simulator is started with them.
        sim = std::make_unique<sim::Simulator>(received.watching(std::move(o)));
        sim->start();
    }
    // Runs flashsvc on this device's port, with flashsvc's own configuration unless the arguments
    // name one.
    Outcome svc(QStringList args) {
        return flashsvc(QStringList{"--port", QString::fromStdString(sim->slave_path()), "--timeout", "0.5"} + args);
    }
    std::vector<std::string> writes() const { return received.writes(); }
    sim_testing::ReceivedRequests received;
    std::unique_ptr<sim::Simulator> sim;
};

TEST(FlashsvcDeviceCheck, ADeviceOfAnotherKindIsRefusedBeforeAnythingIsWritten) {
    sim::Options options;
    options.kind = "rize2";
    WatchedDevice device(options);
    const std::string line = "Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x";
    for (const QStringList& args :
         {QStringList{"load", EXAMPLES_DIR "/zedad"}, QStringList{"status"},
          QStringList{"table", "current", "write", EXAMPLES_DIR "/zedad/Ze-DAD CT - example.json"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = device.svc(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr("ERROR - " + line));
        EXPECT_EQ(r.out, "");
    }
    // No write reached the device in any of the three runs.
    EXPECT_EQ(device.writes(), std::vector<std::string>{});

    // With --force the kind check only warns, and status runs to the end.
    const Outcome forced = device.svc({"--force", "status"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_THAT(forced.err, HasSubstr("WARNING - " + line + ": going on as asked (--force)"));
}

// One reply lost while the device is checked: nothing is written, whatever
// the device turns out to be; a second run checks again.
TEST(FlashsvcDeviceCheck, ALostReplyAtTheCheckWritesNothing) {
    for (const std::string kind : {"rize2", "zedad"}) {
        SCOPED_TRACE(kind);
        sim::Options options;
        options.kind = kind;
        options.faults = {{.kind = sim::FaultKind::silent, .count = 1}};
        WatchedDevice device(options);
        const Outcome lost = device.svc({"load", EXAMPLES_DIR "/zedad"});
        EXPECT_EQ(lost.status, 1);
        EXPECT_THAT(lost.err, HasSubstr("ERROR - Cannot tell whether the device at address 1 is a Ze-DAD: it does not "
                                        "answer; nothing is written"));
        EXPECT_EQ(device.writes(), std::vector<std::string>{});

        // A second run checks the device again: a Ze-DAD is loaded, and a Ri-ZE 2.x is refused
        // again with nothing written.
        const Outcome again = device.svc({"load", EXAMPLES_DIR "/zedad"});
        if (kind == "zedad") {
            EXPECT_EQ(again.status, 0) << again.err;
        } else {
            EXPECT_EQ(again.status, 1);
            EXPECT_EQ(device.writes(), std::vector<std::string>{});
        }
    }
}

TEST(FlashsvcDeviceCheck, ADeviceInItsBootloaderIsSaidSoAndOnlyProgrammed) {
    sim::Options options;
    // The same key is given to the driver below, so its bootloader call is accepted.
    options.factory_key = 0x2468;
    options.restart_time = std::chrono::milliseconds(5);
    WatchedDevice device(options);
    {
        // The link is made without a port and then opened on the simulator's path. The block ends
        // the driver and link before flashsvc is run.
        trov_modbus::Modbus link(std::nullopt, 19200, 0.5);
        link.open(device.sim->slave_path());
        devices::ZeDAD driver(&link, 1, 0x2468);
        driver.set_sleep(
            [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.2))); });
        driver.invoke_bootloader();
    }
    ASSERT_TRUE(device.sim->in_bootloader());
    // Counts the writes the bootloader call made, so that only the load's own writes would show.
    const std::size_t writes_before = device.writes().size();

    // status runs on a device in its bootloader, with a warning.
    const Outcome status = device.svc({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.err, HasSubstr("WARNING - Device is in its bootloader: program its firmware"));
    // status still exits 0 and shows the values it cannot read as unavailable.
    EXPECT_THAT(status.out, HasSubstr("unavailable"));

    // load is refused and writes nothing more.
    const Outcome load = device.svc({"load", EXAMPLES_DIR "/zedad"});
    EXPECT_EQ(load.status, 1);
    EXPECT_THAT(load.err, HasSubstr("is in its bootloader: nothing is written until its firmware is programmed"));
    EXPECT_EQ(device.writes().size(), writes_before);
}

// A run that stops in the middle of the fast transfer says where and why,
// and leaves the device at the link's rate.
TEST(FlashsvcProgram, AFailedTransferSaysWhereItStoppedAndWhyAndBringsTheDeviceBack) {
    sim::Options options;
    options.kind = "rize2";
    // A short erase time keeps the run quick.
    options.erase_time = std::chrono::milliseconds(20);
    // Null until the device is built. The trace dereferences it only at the 21st matching frame,
    // which comes from the flashsvc run below.
    sim::Simulator* simulator = nullptr;
    int records = 0;
    // The device falls silent for every try of the 21st record.
    options.trace = [&](const std::string& line) {
        // rfind from position 0 is a prefix test. The 21st matching frame makes the device silent
        // for five requests, as many as the tries in the expected error.
        if (line.rfind("rx 01 10 F0 00", 0) == 0 && ++records == 21)
            simulator->inject({.kind = sim::FaultKind::silent, .count = 5});
    };
    WatchedDevice device(options);
    simulator = device.sim.get();
    const std::vector<std::string> lines = sim::make_firmware_hex(1024, 0x8000, 7);
    const fs::path file = fs::temp_directory_path() / ("VuVO_ZU." + std::to_string(::getpid()) + ".hex");
    {
        std::ofstream out(file);
        for (const auto& l : lines) out << l << "\n";
    }
    // The file name carries VuVO_ZU, the BT firmware name seen above.
    const Outcome r =
        device.svc({"--config", "rize2_factory_config", "program", QString::fromStdString(file.string())});
    fs::remove(file);

    EXPECT_EQ(r.status, 1);
    // The error names the record, the tries and the place in the file where the run stopped.
    EXPECT_THAT(r.err, HasSubstr("ERROR - Programming operation failed: Record "));
    EXPECT_THAT(r.err, HasSubstr(" not written after 5 tries: "));
    EXPECT_THAT(r.err, HasSubstr("failed at "));
    // The failure line gives the record count of the whole file.
    EXPECT_THAT(r.err, HasSubstr(" / " + std::to_string(lines.size()) + " records"));
    // After the failure the device is brought back, and the run says so.
    EXPECT_THAT(r.err, HasSubstr("INFO - The device answers at 19200 baud again"));
    // The simulated device is back at 19200 baud.
    EXPECT_EQ(simulator->baudrate(), 19200);
}
