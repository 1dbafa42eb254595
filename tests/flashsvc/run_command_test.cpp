// flashsvc run: production recipes end to end, the executable against
// simulated devices on ptys in this process, so that their memory can be
// looked at afterwards.
#include "run_flashsvc.h"
#include "build_keys.h"
#include "configs/json_text.h"
#include "devices/rize_device.h"
#include "trov_modbus/modbus.h"
#include "sim/fault.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using configs::Json;

using flashsvc_testing::Outcome;
using flashsvc_testing::slurp;

// Every flashsvc run in these tests may take up to 240 s before the wait gives up; a run that ends
// sooner returns at once.
Outcome flashsvc(const QStringList& args) { return flashsvc_testing::flashsvc(args, 240000); }

// Parses a JSON-lines record file one line per entry, in file order; a file that does not exist
// gives an empty vector, because the stream fails and getline reads nothing.
std::vector<Json> records_of(const fs::path& file) {
    std::vector<Json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(configs::parse_json(line));
    return lines;
}

// Puts a newline after every record, the last one included, so the written HEX file ends in a
// newline.
std::string hex_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// A Ri-ZE 2.x without the second processor's start-up waits.
sim::Options quick_rize2() {
    // Zeroes both HT waits and cuts erase and restart to 5 ms, so full two-processor runs spend
    // little time on simulated delays.
    sim::Options o;
    o.kind = "rize2";
    o.ht_start_time = o.ht_switch_time = std::chrono::milliseconds(0);
    o.erase_time = std::chrono::milliseconds(5);
    o.restart_time = std::chrono::milliseconds(5);
    return o;
}

// EXAMPLES_DIR comes from the build; the settings folders and the example recipes are read from
// under it.
const fs::path examples = EXAMPLES_DIR;

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id and is wiped before use, so files left by an
        // earlier run cannot satisfy a check such as the absence of line.records.jsonl.
        scratch = fs::temp_directory_path() / ("flashsvc_run_test." + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        // Both firmware files are written before any test body runs, so bt_file and ht_file are
        // always set when recipe() reads them.
        bt_file = write("fw/VuVO_ZU_2.30.hex", hex_text(bt));
        ht_file = write("fw/ReVA_ZE_2.30.hex", hex_text(ht));
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Creates missing parent folders and writes in binary mode, so the text is stored unchanged;
    // returns the full path for a recipe or a command line.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = scratch / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // The Ri-ZE 2.x recipe: both processors, the example folder, numbers from `from`.
    Json recipe(int from = 500) const {
        // With from = 500, the first device programmed gets serial 500 and the next 501, as the
        // two-station test checks.
        return {{"configuration", "rize2_factory_config"},
                {"firmware", {{"bt", bt_file}, {"ht", ht_file}}},
                {"settings", (examples / "rize2").string()},
                {"serial_number", {{"from", from}}},
                {"date_code", "today"}};
    }
    // The default name matters: without --record the records go to line.records.jsonl beside it,
    // as several tests read.
    std::string write_recipe(const Json& r, const std::string& name = "line.json") {
        return write(name, configs::dumps(r, 4));
    }

    static QStringList ports(const std::vector<sim::Simulator*>& sims) {
        // One 0.5 s timeout, then one --port per simulator in the order given; the command and its
        // arguments are appended after these.
        QStringList args{"--timeout", "0.5"};
        for (const sim::Simulator* s : sims) args << "--port" << QString::fromStdString(s->slave_path());
        return args;
    }

    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // Generated once per fixture object; tests compare device images with these lines and corrupt
    // a copy for the refusal cases.
    const std::vector<std::string> bt = sim::make_firmware_hex(1024, 0x8000, 21);
    const std::vector<std::string> ht = sim::make_firmware_hex(512, 0x4000, 22);
    fs::path scratch;
    std::string bt_file;
    std::string ht_file;
};

// Hex SHA-256 of the file's bytes, the same form the record gives for each firmware file.
std::string sha256_of(const std::string& path) {
    return QCryptographicHash::hash(QByteArray::fromStdString(slurp(path)), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// SERIAL of the Ri-ZE 2.x map.
std::uint16_t saved_serial(const sim::Simulator& s) { return s.saved_settings().at(0); }

TEST_F(RunCommandTest, TwoStationsAtOnceLeaveBothDevicesProgrammedNumberedInTurnAndRecorded) {
    sim::Simulator one(quick_rize2()), two(quick_rize2());
    one.start();
    two.start();
    const std::string file = write_recipe(recipe(500));
    const fs::path record = scratch / "records" / "line.jsonl";
    // The record's folder is created first: a record path in a missing folder stops the run, as
    // the last refusal case shows.
    fs::create_directories(record.parent_path());

    const Outcome r = flashsvc(ports({&one, &two}) << "run" << q(file) << "--record" << q(record.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("passed 2, failed 0"));

    // A set, because which station takes 500 and which takes 501 depends on timing.
    std::set<long> serials;
    for (const sim::Simulator* s : {&one, &two}) {
        EXPECT_EQ(s->program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
        EXPECT_EQ(s->program_image(sim::Processor::ht), sim::image_from_hex_lines(ht));
        EXPECT_FALSE(s->unlocked());
        serials.insert(saved_serial(*s));
    }
    EXPECT_EQ(serials, (std::set<long>{500, 501}));

    const std::vector<Json> lines = records_of(record);
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::string> stations;
    for (const Json& line : lines) {
        SCOPED_TRACE(line.dump());
        EXPECT_EQ(line["verdict"], "passed");
        EXPECT_EQ(line["kind"], "rize2");
        // Picks the simulator by the station path so serial_after is compared with the device this
        // line describes.
        const sim::Simulator& s = line["station"] == one.slave_path() ? one : two;
        stations.insert(line["station"].get<std::string>());
        EXPECT_EQ(line["serial_after"], saved_serial(s));
        ASSERT_EQ(line["firmware"].size(), 2u);
        EXPECT_EQ(line["firmware"][0]["file"], "VuVO_ZU_2.30.hex");
        EXPECT_EQ(line["firmware"][0]["sha256"], sha256_of(bt_file));
        EXPECT_EQ(line["firmware"][1]["sha256"], sha256_of(ht_file));
        const Json settings = configs::parse_json(slurp(examples / "rize2" / "Ri-ZE Settings - example.json"));
        // The recorded settings checksum must equal the CHECKSUM member of the example file the
        // recipe's folder holds.
        EXPECT_EQ(line["settings"][0]["checksum"], settings["CHECKSUM"]);
        std::vector<std::string> steps;
        for (const Json& step : line["steps"]) {
            steps.push_back(step["step"]);
            EXPECT_EQ(step["result"], "ok");
        }
        // identify appears twice: after the firmware step the device is identified again before
        // settings are written.
        EXPECT_EQ(steps, (std::vector<std::string>{"identify", "firmware", "identify", "settings", "verify", "lock"}));
    }
    EXPECT_EQ(stations, (std::set<std::string>{one.slave_path(), two.slave_path()}));
}

TEST_F(RunCommandTest, AStationThatFailsStopsNoOtherAndItsRecordSaysWhy) {
    sim::Simulator good(quick_rize2());
    sim::Options other;
    other.kind = "zedad";
    sim::Simulator wrong(other);
    good.start();
    wrong.start();
    // Snapshot taken before the run, so equality afterwards shows nothing was written to the wrong
    // kind.
    const std::vector<std::uint16_t> untouched = wrong.settings();
    const std::string file = write_recipe(recipe(9999));

    // The numbers end at 9999: a third device would get none.
    const Outcome r = flashsvc(ports({&good, &wrong}) << "run" << q(file));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("passed 1, failed 1"));
    // Starting at 9999, the one good device takes 9999 and nothing is left for another.
    EXPECT_EQ(saved_serial(good), 9999);
    EXPECT_EQ(wrong.settings(), untouched);

    const std::vector<Json> lines = records_of(scratch / "line.records.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    // Line order follows which station finished first, so the failed one is found by its station
    // path.
    const Json& failed = lines[0]["station"] == wrong.slave_path() ? lines[0] : lines[1];
    EXPECT_EQ(failed["verdict"], "failed");
    EXPECT_THAT(failed["reason"].get<std::string>(),
                HasSubstr("identify: Device at address 1 is not a Ri-ZE 2.x: it answers like a Ze-DAD"));

    // The next device of the batch finds no number left and keeps its own.
    sim::Simulator third(quick_rize2());
    third.start();
    // The third device's own serial is read before the run; a refused run must leave it unchanged.
    const std::uint16_t own = third.settings().at(0);
    const Outcome again = flashsvc(ports({&third}) << "run" << q(file));
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(third.settings().at(0), own);
    EXPECT_FALSE(third.unlocked());
    const std::vector<Json> all = records_of(scratch / "line.records.jsonl");
    // The record file is appended to across runs: the third run adds a third line.
    ASSERT_EQ(all.size(), 3u);
    // 9999 was used, so the next number, 10000, is rejected at the settings step.
    EXPECT_THAT(all[2]["reason"].get<std::string>(), HasSubstr("settings: Serial number 10000 is past the last one"));
}

TEST_F(RunCommandTest, EachBadInputIsRefusedNamingItsFileBeforeAnyRequest) {
    const std::string unsigned_settings = [&] {
        Json s = configs::parse_json(slurp(examples / "rize2" / "Ri-ZE Settings - example.json"));
        s.erase("CHECKSUM");
        return write("unsigned/Ri-ZE Settings - example.json", configs::dumps(s, 4));
    }();
    std::vector<std::string> broken = bt;
    // Flips the last character of the fourth record between '0' and '1', so it always differs from
    // the original whatever it was.
    broken[3].back() = broken[3].back() == '0' ? '1' : '0';  // a record's checksum
    const std::string broken_hex = write("bad/VuVO_ZU_broken.hex", hex_text(broken));
    // Same content as the BT file under another kind's name, so only the name can lead to refusal.
    const std::string zedad_hex = write("fw/Do-DOR-Izaz_1.0.hex", hex_text(bt));
    const std::string missing = (scratch / "fw" / "VuVO_ZU_missing.hex").string();
    const std::string zedad_settings = (examples / "zedad" / "Ze-DAD Settings - example.json").string();

    struct Case {
        const char* what;
        Json change;
        std::string named;  // the file the refusal names
    };
    // Each change is applied to the default recipe with update; the named text must appear in
    // standard error.
    const Case cases[] = {
        {"missing firmware file", {{"firmware", {{"bt", missing}, {"ht", ht_file}}}}, missing},
        {"HEX failing its checks", {{"firmware", {{"bt", broken_hex}}}}, broken_hex},
        {"another kind's firmware", {{"firmware", {{"bt", zedad_hex}}}}, zedad_hex},
        {"HT file as BT", {{"firmware", {{"bt", ht_file}}}}, ht_file},
        {"unsigned settings file", {{"settings", {unsigned_settings}}}, unsigned_settings},
        {"another kind's settings file", {{"settings", {zedad_settings}}}, zedad_settings},
        {"missing settings folder", {{"settings", (scratch / "nowhere").string()}}, "nowhere"},
        {"unknown configuration", {{"configuration", "rize3_factory_config"}}, "rize3_factory_config"},
        {"unknown recipe member", {{"serial", "keep"}}, "unknown member \"serial\""},
        {"serial number out of range", {{"serial_number", {{"from", 10000}}}}, "serial_number from 10000"},
        {"serial number past 63 bits",
         {{"serial_number", {{"from", 18446744073709551615ull}}}},
         "serial_number from 18446744073709551615 is outside"},
        // The system would open "backups", the records would name another.
        {"path holding a NUL", {{"backup", std::string("backups\0/elsewhere", 18)}}, "backup must be a path"},
    };
    // One simulator serves every case; requests_seen at the end shows no case reached it.
    sim::Simulator device(quick_rize2());
    device.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json r = recipe();
        r.update(c.change);
        const std::string file = write_recipe(r);
        // Each case runs twice, with --check and no port, then against the device; both must exit
        // 1, name the file and print nothing on standard output.
        for (const QStringList& args : {QStringList{"run", "--check", q(file)}, ports({&device}) << "run" << q(file)}) {
            const Outcome o = flashsvc(args);
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_THAT(o.err, HasSubstr(c.named));
            EXPECT_EQ(o.out, "");
        }
        // A refusal must come before the record file is created.
        EXPECT_FALSE(fs::exists(scratch / "line.records.jsonl"));
    }
    // A record file that cannot be written stops the run just the same.
    const Outcome o = flashsvc(ports({&device}) << "run" << q(write_recipe(recipe())) << "--record"
                                                << q((scratch / "no folder" / "r.jsonl").string()));
    EXPECT_EQ(o.status, 1) << o.err;
    // Zero requests over all the cases and the unwritable record path: every refusal happened
    // before the bus was used.
    EXPECT_EQ(device.requests_seen(), 0u);
}

TEST_F(RunCommandTest, ADeviceInItsBootloaderIsCuredByTheFirmwareStepAndCheckedAgain) {
    sim::Simulator device(quick_rize2());
    device.start();
    {
        // Puts the simulator into its bootloader directly through the driver; the link closes at
        // the end of the block, before flashsvc opens the same pty.
        trov_modbus::Modbus link(std::nullopt, 19200, 0.5);
        link.open(device.slave_path());
        devices::rize_device::RiZE driver(&link, 1, build_keys::factory_key);
        // Each driver sleep is capped at 0.2 s to keep the test short.
        driver.set_sleep(
            [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.2))); });
        driver.invoke_bootloader();
    }
    ASSERT_TRUE(device.in_bootloader());
    const std::vector<std::uint16_t> before = device.saved_settings();

    // Without firmware nothing can cure it: refused, nothing written.
    Json settings_only = recipe();
    // Without firmware the bootloader state cannot be left, so the run must refuse and write
    // nothing.
    settings_only.erase("firmware");
    Outcome r = flashsvc(ports({&device}) << "run" << q(write_recipe(settings_only, "settings.json")));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(device.saved_settings(), before);
    const std::vector<Json> refused = records_of(scratch / "settings.records.jsonl");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["reason"], "identify: the device is in its bootloader and the recipe has no firmware");

    // The full recipe cures it: the firmware step leaves the bootloader and the serial becomes
    // 700.
    r = flashsvc(ports({&device}) << "run" << q(write_recipe(recipe(700))));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(device.in_bootloader());
    EXPECT_EQ(device.program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
    EXPECT_EQ(saved_serial(device), 700);
    const std::vector<Json> lines = records_of(scratch / "line.records.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0]["steps"][0]["message"].get<std::string>(), HasSubstr("in its bootloader"));
    // Step 0 reported the bootloader, step 1 is firmware, step 2 identifies the device again.
    EXPECT_EQ(lines[0]["steps"][2]["step"], "identify");
    // serial_before is the value saved before any run.
    EXPECT_EQ(lines[0]["serial_before"], before.at(0));
}

TEST_F(RunCommandTest, VerificationCatchesAWriteTheDeviceAcknowledgedButDropped) {
    sim::Simulator device(quick_rize2());
    device.start();
    const std::uint16_t own = device.settings().at(0);
    Json r = recipe(500);
    r.erase("firmware");

    device.inject(sim::parse_fault("drop_write,count=1"));  // SERIAL, the first register written
    const Outcome verified = flashsvc(ports({&device}) << "run" << q(write_recipe(r)));
    EXPECT_EQ(verified.status, 1) << verified.err;
    // The message names the register, the value read back and the value written.
    EXPECT_THAT(verified.err, HasSubstr("Verify failed: SERIAL reads " + std::to_string(own) + ", 500 was written"));
    EXPECT_FALSE(device.unlocked());

    // With verification off, the same dropped write goes unnoticed and the run passes.
    r["verify"] = false;
    device.inject(sim::parse_fault("drop_write,count=1"));
    const Outcome unverified = flashsvc(ports({&device}) << "run" << q(write_recipe(r)));
    EXPECT_EQ(unverified.status, 0) << unverified.err;

    const std::vector<Json> lines = records_of(scratch / "line.records.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0]["reason"].get<std::string>(), HasSubstr("verify: Verify failed: SERIAL"));
    EXPECT_EQ(lines[1]["verdict"], "passed");
    // With verify false the record has no verify step at all.
    for (const Json& step : lines[1]["steps"]) EXPECT_NE(step["step"], "verify");
}

// Reads the process's standard error until it holds `text`.
bool wait_for_err(QProcess& p, std::string& err, const std::string& text) {
    // Appends each chunk rather than replacing, so text split across two reads is still found;
    // returns false if 60 s pass with no new output.
    while (err.find(text) == std::string::npos) {
        if (!p.waitForReadyRead(60000)) return false;
        err += p.readAllStandardError().toStdString();
    }
    return true;
}

TEST_F(RunCommandTest, LoopTakesTheNextDeviceOnceTheLastIsTakenOffAndStopsAtCtrlC) {
    sim::Simulator device(quick_rize2());
    device.start();
    Json r = recipe(100);
    r.erase("firmware");
    const std::string file = write_recipe(r);
    QProcess p;
    p.start(FLASHSVC_PATH, ports({&device}) << "run" << q(file) << "--loop");
    // Standard error is the read channel, so waitForReadyRead in wait_for_err wakes on the
    // messages the loop prints there.
    p.setReadChannel(QProcess::StandardError);
    std::string err;
    const std::string port = device.slave_path();

    ASSERT_TRUE(wait_for_err(p, err, port + ": take the device off")) << err;
    // A silent simulator stands for the device taken off; the loop then waits for the next one.
    device.set_silent(true);  // taken off
    ASSERT_TRUE(wait_for_err(p, err, port + ": waiting for the next device")) << err;
    device.set_silent(false);  // the next one put on
    ASSERT_TRUE(wait_for_err(p, err, port + ": take the device off | device 2 passed")) << err;
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_THAT(p.readAllStandardOutput().toStdString(), HasSubstr("passed 2, failed 0"));

    const std::vector<Json> lines = records_of(scratch / "line.records.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    // The same simulator served as both devices, so its saved serial is the second number, 101.
    EXPECT_EQ(lines[0]["serial_after"], 100);
    EXPECT_EQ(lines[1]["serial_after"], 101);
    EXPECT_EQ(saved_serial(device), 101);
}

TEST(RunExamples, EveryExampleRecipePassesItsCheck) {
    // Each kind's example recipe must pass --check without sending anything.
    for (const char* kind : {"zedad", "rize2", "rize1", "morvane"}) {
        SCOPED_TRACE(kind);
        const Outcome o =
            flashsvc({"run", "--check",
                      QString::fromStdString((examples / "recipes" / (std::string(kind) + ".json")).string())});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_THAT(o.out, HasSubstr("recipe OK (nothing was sent)"));
    }
}

}  // namespace
