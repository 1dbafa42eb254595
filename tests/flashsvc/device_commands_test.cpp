// flashsvc's device commands end to end: the executable against the
// simulated Ze-DAD on a pty, in this process so that its memory can be
// looked at afterwards.
#include "configs/json_text.h"
#include "devices/zedad_device.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"

#include <QProcess>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome flashsvc(const QStringList& args) {
    QProcess p;
    p.start(FLASHSVC_PATH, args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

configs::Json example(const std::string& kind) {
    return configs::parse_json(slurp(fs::path(EXAMPLES_DIR) / "zedad" / ("Ze-DAD " + kind + " - example.json")));
}

class DeviceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.start();
        scratch = fs::temp_directory_path() / ("flashsvc_test." + std::to_string(::getpid()));
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // A generous reply time-out: the machines running the tests are busy.
    Outcome run(QStringList args) {
        return flashsvc(QStringList{"--port", QString::fromStdString(sim.slave_path()), "--timeout", "0.5"} + args);
    }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = scratch / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    static QString q(const std::string& s) { return QString::fromStdString(s); }

    sim::Simulator sim{sim::Options{}};
    fs::path scratch;
};

TEST_F(DeviceCommandsTest, LoadOfTheExampleFolderLeavesTheDeviceHoldingItSavedAndLocked) {
    const std::vector<std::uint16_t> before = sim.settings();
    const Outcome r = run({"load", EXAMPLES_DIR "/zedad"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Write settings: Succedded"));
    EXPECT_THAT(r.err, HasSubstr("Write current table: Succedded"));

    const configs::Json settings = example("Settings");
    const std::vector<std::uint16_t> saved = sim.saved_settings();
    EXPECT_EQ(saved, sim.settings());
    const devices::ZeDAD map(nullptr, 1, std::nullopt);
    for (const devices::Register* reg : map.rw_list) {
        SCOPED_TRACE(reg->name);
        const auto address = static_cast<std::size_t>(reg->address);
        // The identity is the device's own: serial number and date code kept,
        // the preset the address it answers at.
        if (reg->name == "SERIAL" || reg->name == "DATE_CODE")
            EXPECT_EQ(saved.at(address), before.at(address));
        else if (reg->name == "MODBUS ADD PRESET")
            EXPECT_EQ(saved.at(address), 1);
        else if (settings.contains(reg->name))
            EXPECT_EQ(saved.at(address), settings.at(reg->name).get<long>());
    }

    const configs::Json table = example("CT");
    std::vector<std::uint16_t> expected_table;
    for (int j = 0; j < 12; ++j)
        for (const char* member : {"CURRENT_", "MAX_FREQUENCY_", "MAX_FTIME_"})
            expected_table.push_back(table.at(member + std::to_string(j)).get<std::uint16_t>());
    EXPECT_EQ(sim.saved_current_table(), expected_table);

    const std::vector<std::uint16_t> access = sim.saved_access_bitmap();
    EXPECT_EQ(access, sim.access_bitmap());
    EXPECT_NE(access, std::vector<std::uint16_t>(16, 0));
    EXPECT_EQ(access[12] & 1, example("Access").at("CURRENT_TABLE_ACCESS").get<int>());
    EXPECT_FALSE(sim.unlocked());
}

TEST_F(DeviceCommandsTest, ProgramLeavesTheDeviceRunningTheFileItsImageEqualToIt) {
    const std::vector<std::string> lines = sim::make_firmware_hex(2048, 0x8000, 7);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    const std::string file = write("release/Do-DOR-Izaz_v3.hex", text);

    const Outcome r = run({"program", q(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim.program_image(), sim::image_from_hex_lines(lines));
    EXPECT_FALSE(sim.in_bootloader());
    EXPECT_THAT(r.err,
                HasSubstr("records " + std::to_string(lines.size()) + "/" + std::to_string(lines.size()) + "  100%"));
    EXPECT_THAT(r.err, HasSubstr("Progamming operation succeeded"));
}

TEST_F(DeviceCommandsTest, RefusedFilesExitOneAndSendNothing) {
    configs::Json tampered = example("Settings");
    tampered["VIN_MIN"] = tampered["VIN_MIN"].get<long>() + 1;
    const std::string firmware = [] {
        std::string t;
        for (const auto& l : sim::make_firmware_hex(256)) t += l + "\n";
        return t;
    }();
    const std::string no_end = firmware.substr(0, firmware.rfind(':'));
    struct Case {
        QStringList args;
        std::string message;
    };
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
    EXPECT_EQ(sim.requests_seen(), 0u);
}

TEST_F(DeviceCommandsTest, DryRunPrintsWhatWouldBeWrittenAndSendsNothing) {
    for (const QStringList& args : {QStringList{"load", "--dry-run", EXAMPLES_DIR "/zedad"},
                                    QStringList{"load", "--dry-run", EXAMPLES_DIR "/zedad/Ze-DAD CT - example.json"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("current table file:\n  36 words at 1024: "));
    }
    const Outcome all = run({"load", "--dry-run", EXAMPLES_DIR "/zedad"});
    EXPECT_THAT(all.out, HasSubstr("SERIAL (0) = the device's own\n"));
    EXPECT_THAT(all.out, HasSubstr("order: UNLOCK, setting, SAVE_SETTINGS"));
    EXPECT_EQ(sim.requests_seen(), 0u);
    // Without a port as well: nothing is opened.
    EXPECT_EQ(flashsvc({"load", "--dry-run", EXAMPLES_DIR "/zedad"}).status, 0);
}

TEST_F(DeviceCommandsTest, TableReadThenSignedWriteWithSave) {
    const std::string file = (scratch / "Ze-DAD CT - read.json").string();
    const Outcome read = run({"table", "current", "read", q(file)});
    ASSERT_EQ(read.status, 0) << read.err;
    configs::Json table = configs::parse_json(slurp(file));
    ASSERT_EQ(table.size(), 36u);
    EXPECT_EQ(table.at("MAX_FTIME_11").get<std::uint16_t>(), sim.current_table().at(35));

    table["CURRENT_0"] = 777;
    std::ofstream(file, std::ios::binary) << configs::dumps(table, 4);
    EXPECT_EQ(flashsvc({"sign", q(file)}).status, 0);
    const Outcome written = run({"table", "current", "write", q(file), "--save"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(sim.current_table().at(0), 777);
    EXPECT_EQ(sim.saved_current_table().at(0), 777);
    EXPECT_FALSE(sim.unlocked());
}

TEST_F(DeviceCommandsTest, AreasAsCsvAndStatusAsTheWindowShowsIt) {
    const Outcome areas = run({"areas", "--csv"});
    ASSERT_EQ(areas.status, 0) << areas.err;
    EXPECT_EQ(std::count(areas.out.begin(), areas.out.end(), '\n'), 129);
    EXPECT_THAT(areas.out, HasSubstr("\n0,"));

    const Outcome status = run({"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("] Ready"));
    EXPECT_THAT(status.out, HasSubstr("Temperature"));

    const Outcome watch = run({"status", "--watch", "--count", "2", "--csv"});
    ASSERT_EQ(watch.status, 0) << watch.err;
    EXPECT_EQ(std::count(watch.out.begin(), watch.out.end(), '\n'), 1 + 2 * 23);
}

TEST_F(DeviceCommandsTest, TrafficRecordsTheDeviceCommandsFramesToo) {
    const std::string file = (scratch / "traffic.csv").string();
    const Outcome r = run({"--traffic", q(file), "status"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream rows(slurp(file));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "time_us,local_time,direction,length,bytes,verdict");
    int sent = 0, good = 0;
    while (std::getline(rows, row)) {
        sent += row.find(",TX,") != std::string::npos;
        good += row.size() > 9 && row.substr(row.size() - 9) == ",Frame_OK";
    }
    EXPECT_GT(sent, 0);
    EXPECT_EQ(good, sent);
}

TEST_F(DeviceCommandsTest, CommandLinesTheDeviceCommandsCannotRunExitTwo) {
    struct Case {
        QStringList args;
        std::string err;
    };
    const Case cases[] = {
        {{"table", "energy", "read", "x.json"},
         "ArgumentError: configuration zedad_customer_config has no energy table\n"},
        {{"table", "current", "read", "x.json", "--save"}, "ArgumentError: --save goes with write\n"},
        {{"--hack", "corrupt_crc", "status"}, "ArgumentError: --hack is for the bus commands\n"},
        {{"--repeat", "3", "areas"}, "ArgumentError: --repeat is for the bus commands\n"},
        {{"status", "--count", "2"}, "ArgumentError: --count needs --watch\n"},
        {{"program", "a.hex", "--quick", "--normal"}, "ArgumentError: --quick excludes --normal\n"},
        {{"--address", "300", "status"}, "ValueError: Modbus address shall be in [0..247]\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(flashsvc({"status"}).err, "ArgumentError: --port is needed to reach the device\n");
    EXPECT_EQ(sim.requests_seen(), 0u);
}

TEST_F(DeviceCommandsTest, SilentDeviceExitsOne) {
    sim.set_silent(true);
    const Outcome r = run({"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Modbus read registers failed: Empty frame"));
}

}  // namespace
