// Firmware programming runs against the simulated device.
#include "procedures/firmware_run.h"

#include "tests/procedures/sim_device.h"

#include "sim/hex_record.h"

#include <chrono>
#include <fstream>

namespace {

using procedures_test::SimDeviceTest;

// The device is started in SetUp, so every test using this fixture begins with a simulated device
// that answers at the link's rate.
class FirmwareRunTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        start_device();
    }
    // INFO messages in the order they were logged; the tests check the first one and the last one.
    std::vector<std::string> info_lines() const { return log->messages(logging::INFO); }
};

TEST_F(FirmwareRunTest, ProgramsTheImageStartsTheApplicationAndShowsEventsAgain) {
    const std::vector<std::string> lines = sim::make_firmware_hex(2000, 0x4000, 5);
    std::size_t last_progress = 0;
    procedures::ProgramOptions options;
    options.speed = "high_speed";
    // Keeps only the latest written count. The total is ignored.
    options.progress = [&](std::size_t written, std::size_t) { last_progress = written; };

    const procedures::Outcome outcome =
        procedures::program_firmware(device(), lines, procedures::led_program_run(), options);

    EXPECT_TRUE(outcome) << outcome.message();
    // The simulator's program memory must equal the image decoded from the same lines, which shows
    // that every data record landed.
    EXPECT_EQ(simulator().program_image(), sim::image_from_hex_lines(lines));
    EXPECT_FALSE(simulator().in_bootloader()) << "APP was sent";
    // After a high_speed run, the link is back at 19200.
    EXPECT_EQ(link().baudrate(), 19200);
    // Progress counts lines of the file, so its last report equals lines.size().
    EXPECT_EQ(last_progress, lines.size());
    const auto info = info_lines();
    EXPECT_EQ(info.front(), "Start Programming operation");
    EXPECT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));
    EXPECT_TRUE(log->has(logging::INFO, "Exit bootloader"));
    // The driver muted the link's events when it entered the bootloader.
    EXPECT_EQ(info.back(), "[Events]");
}

// Once HIGH_SPEED has gone out, acknowledged or not, a failed run brings the
// device back to the link's rate: it answers there afterwards.
class HighSpeedFailureTest : public SimDeviceTest {
protected:
    // Shared body for the HighSpeedFailureTest cases. The default of 0 means no silence is
    // injected, because the && check never passes.
    void run_and_expect_device_back(std::size_t silent_at_record = 0) {
        const std::vector<std::string> lines = sim::make_firmware_hex(2000, 0x4000, 5);
        procedures::ProgramOptions run;
        run.speed = "high_speed";
        run.progress = [&](std::size_t written, std::size_t) {
            // The fault is injected from inside the progress callback, so the device goes silent
            // partway through the transfer, right after that record.
            if (silent_at_record && written == silent_at_record)
                simulator().inject({.kind = sim::FaultKind::silent, .count = 5});
        };

        const procedures::Outcome outcome =
            procedures::program_firmware(device(), lines, procedures::led_program_run(), run);

        EXPECT_FALSE(outcome);
        EXPECT_TRUE(log->has(logging::ERROR, "Programming operation failed: " + outcome.message()));
        // The simulator's own rate is checked as well as the link's, since a device left at 460800
        // would not answer the next run.
        EXPECT_EQ(simulator().baudrate(), 19200) << "the device must not be left at 460800 baud";
        EXPECT_EQ(link().baudrate(), 19200);
        EXPECT_TRUE(log->has(logging::INFO, "The device answers at 19200 baud again"));
        // A plain register read must succeed at 19200 after the failed run.
        EXPECT_NO_THROW(device().get_str("SW_ID"));
        EXPECT_EQ(log->messages(logging::INFO).back(), "[Events]");
    }
};

TEST_F(HighSpeedFailureTest, LateReplyToHighSpeed) {
    sim::Options options;
    // The reply to HIGH_SPEED (coil 15 on) is held past the link's time-out.
    options.trace = [this](const std::string& line) {
        // The trace hook sees each line the simulator traces. Matching this prefix picks only the
        // request that turns coil 15 on, so only its reply is delayed.
        if (line.rfind("rx 01 05 00 0F FF 00", 0) == 0)
            simulator().inject({.kind = sim::FaultKind::late, .delay = std::chrono::milliseconds(400)});
    };
    // Started here rather than in SetUp, because the trace option must be in place when the device
    // starts.
    start_device(options);
    run_and_expect_device_back();
}

TEST_F(HighSpeedFailureTest, SilenceInTheMiddleOfTheTransfer) {
    start_device();
    run_and_expect_device_back(10);
}

// A device an earlier run left at 460800 baud is found there and brought
// back before the next run, which then goes through.
TEST_F(FirmwareRunTest, ADeviceLeftAtHighSpeedIsBroughtBackWhenTheNextRunBegins) {
    // Sends HIGH_SPEED directly rather than through a programming run. The device moves to 460800
    // while the link stays at 19200, which is the state a run stopped midway leaves behind.
    device().execute_cmd("UNLOCK", procedures_test::test_key);
    device().execute_cmd("HIGH_SPEED");  // the link stays at 19200
    ASSERT_EQ(simulator().baudrate(), 460800);

    const std::vector<std::string> lines = sim::make_firmware_hex(500, 0x4000, 5);
    // Default options with no high speed. The run must still find the device at 460800 and bring
    // it back before programming.
    const procedures::Outcome outcome =
        procedures::program_firmware(device(), lines, procedures::led_program_run(), {});

    EXPECT_TRUE(outcome) << outcome.message();
    EXPECT_TRUE(
        log->has(logging::WARNING, "The device answers at 460800 baud, not at 19200 baud: a transfer left it there"));
    EXPECT_EQ(simulator().baudrate(), 19200);
    EXPECT_EQ(simulator().program_image(), sim::image_from_hex_lines(lines));
}

TEST_F(FirmwareRunTest, DeviceGoneEndsTheRunWithOneErrorAndTheLinkAtItsRate) {
    const std::vector<std::string> lines = sim::make_firmware_hex(2000, 0x4000, 5);
    // The port path is read before the run, so the expected message can name it.
    const std::string port = simulator().slave_path();
    procedures::ProgramOptions options;
    options.speed = "high_speed";
    // The adapter is pulled out in the middle of the transfer.
    options.progress = [&](std::size_t written, std::size_t) {
        // Stopping the simulator at record 10 takes the port away in the middle of the transfer.
        if (written == 10) simulator().stop();
    };

    const procedures::Outcome outcome =
        procedures::program_firmware(device(), lines, procedures::led_program_run(), options);

    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.message(), "lost port " + port + " (device removed or disconnected)");
    // Exactly one ERROR: the lost port ends the run, and no further attempt logs its own failure.
    EXPECT_EQ(log->messages(logging::ERROR),
              std::vector<std::string>{"Programming operation failed: " + outcome.message()});
    // The port is closed, but the link's rate is still set back to 19200 for the next time it
    // opens.
    EXPECT_FALSE(link().is_open());
    EXPECT_EQ(link().baudrate(), 19200);
    EXPECT_EQ(info_lines().back(), "[Events]");
}

// Entering the bootloader by hand mutes the link's events; they show again
// after it, entered or not, and a reply that never comes is logged again.
TEST_F(FirmwareRunTest, InvokeBootShowsTheLinksEventsAgain) {
    const procedures::DebugCommand& invoke = procedures::invoke_boot_command();
    // The first run succeeds: the device enters the bootloader, events are muted, and they are
    // shown again at the end.
    EXPECT_TRUE(procedures::run_debug_command(device(), invoke));
    EXPECT_TRUE(simulator().in_bootloader());
    EXPECT_TRUE(log->has(logging::INFO, "[!Events]"));
    EXPECT_EQ(info_lines().back(), "[Events]");

    reconnect(0.02);  // each of the entry's attempts waits one reply time-out
    // The device now ignores every request, so each attempt to enter the bootloader ends at the
    // short reply time-out.
    simulator().set_silent(true);
    const procedures::Outcome failed = procedures::run_debug_command(device(), invoke);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(log->has(logging::ERROR, "Invoke bootloader failed: " + failed.message()));
    EXPECT_EQ(info_lines().back(), "[Events]");
}

TEST_F(FirmwareRunTest, TheSecondProcessorsRunResetsAfterAFailureAndTellsWhatRuns) {
    // A run with its own start and exit lines that resets after a failure, reports unexpected
    // errors apart from ordinary ones, and after success logs what runs from the SW_ID register.
    procedures::ProgramRun run;
    run.start_line = "Start HT programming operation";
    run.exit_line = "Exit HT bootloader";
    run.reset_on_failure = true;
    run.report_unexpected = true;
    run.running_registers = {"SW_ID"};

    const std::vector<std::string> lines = sim::make_firmware_hex(500);
    EXPECT_TRUE(procedures::program_firmware(device(), lines, run, {}));
    EXPECT_TRUE(log->has(logging::INFO, "Exit HT bootloader"));
    EXPECT_TRUE(log->has(logging::INFO, "Now running: ZeDAD 2.00"));
    // The first run succeeds, so no reset is tried.
    EXPECT_FALSE(log->has(logging::DEBUG, "Try to reset the device..."));

    // The program step is replaced by one that throws before anything is sent. An IoError is an
    // ordinary failure, and the run then resets the device.
    run.program = [](devices::Device&, const std::vector<std::string>&, const std::string&,
                     const devices::ProgressFn&) { throw core::IoError("HT does not turn to bootloader"); };
    EXPECT_FALSE(procedures::program_firmware(device(), lines, run, {}));
    EXPECT_TRUE(log->has(logging::ERROR, "Programming operation failed: HT does not turn to bootloader"));
    EXPECT_TRUE(log->has(logging::DEBUG, "Reset succedeed"));
    EXPECT_EQ(info_lines().back(), "[Events]");

    // A ValueError instead takes the unexpected-error path, which logs its own line and marks the
    // outcome as reported.
    run.program = [](devices::Device&, const std::vector<std::string>&, const std::string&,
                     const devices::ProgressFn&) { throw core::ValueError("no HT side on this device"); };
    const procedures::Outcome unexpected = procedures::program_firmware(device(), lines, run, {});
    EXPECT_TRUE(unexpected.reported());
    EXPECT_TRUE(log->has(logging::ERROR, "Unexpected error during programming: no HT side on this device"));
}

TEST_F(SimDeviceTest, FirmwareFilesAreCheckedBeforeAnythingIsSent) {
    // Writes the lines into the fixture's scratch folder and returns the full path.
    const auto write_hex = [&](const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(temp_dir / name);
        for (const std::string& l : lines) out << l << "\n";
        return (temp_dir / name).string();
    };
    const std::vector<std::string> good = sim::make_firmware_hex(64);
    const std::vector<std::string> cut(good.begin(), good.end() - 1);
    const struct {
        std::string path;
        bool accepted;
        const char* line;  // logged
    } cases[] = {
        {write_hex("Do-DOR-Izaz_v2.hex", good), true, nullptr},
        {write_hex("do-dor-izaz.hex", good), false, "Loaded filename does not match (shall contains Do-DOR-Izaz)"},
        {write_hex("Do-DOR-Izaz_cut.hex", cut), false,
         "Firmware file refused: Invalid HEX file: no end-of-file record, the file is incomplete"},
        {write_hex("Do-DOR-Izaz_empty.hex", {}), false,
         "Firmware file refused: Invalid HEX file: no data record, nothing to program"},
        {(temp_dir / "Do-DOR-Izaz_missing.hex").string(), false, nullptr},
    };
    for (const auto& c : cases) {
        const procedures::FirmwareFile file = procedures::load_firmware_file(c.path, "Do-DOR-Izaz");
        EXPECT_EQ(bool(file.outcome), c.accepted) << c.path;
        // A refused file yields no lines at all; an accepted one yields every line of the file.
        EXPECT_EQ(file.lines.size(), c.accepted ? good.size() : 0u) << c.path;
        if (c.line) {
            EXPECT_NE(log->count(c.line), 0) << c.line;
        }
    }
    // An empty required name skips the name check, so any file name is accepted.
    EXPECT_TRUE(procedures::load_firmware_file(write_hex("any.hex", good), "").outcome) << "no name test";
}

}  // namespace
