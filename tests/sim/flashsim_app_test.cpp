// The flashsim executable: its link, its start line, its stop signals, its
// refusals and its command-line faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "build_keys.h"
#include "process.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/modbus.h"

namespace fs = std::filesystem;
using sim_test::Child;

namespace {

// A scratch directory named by the process id. It is emptied before creation so that leftovers
// from an earlier run with the same id cannot interfere. It is removed with all its contents on
// destruction.
struct TempDir {
    TempDir() : path(fs::temp_directory_path() / ("flashsim-app-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Builds the arguments for a ZeDAD simulator on the given link. Extra arguments follow the
// defaults, so a case's own --kind comes after the default one.
std::vector<std::string> flashsim(const fs::path& link, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {FLASHSIM_PATH, "--kind", "zedad", "--link", link.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

TEST(FlashsimApp, ServesOnItsLinkUntilSignalledThenRemovesIt) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const auto link = dir.path / "ttyZEDAD";
        fs::create_symlink("/nonexistent/pts", link);  // stale, from a run that died
        Child child(flashsim(link, {"--address", "7", "--quiet"}));
        // The start line must name the address given with --address and the link path.
        EXPECT_EQ(child.line(), "flashsim: Ze-DAD at address 7 on " + link.string());
        ASSERT_TRUE(fs::is_symlink(link));
        // rfind at position 0 tests for the "/dev/pts/" prefix, so the stale target must have been
        // replaced by a pseudo-terminal.
        EXPECT_EQ(fs::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);
        trov_modbus::Modbus master(std::nullopt, 19200, 0.5);
        master.open(link.string());
        EXPECT_EQ(master.read_register(7, 263), 1224);
        master.close();
        // Both SIGINT and SIGTERM must end the process with status 0.
        EXPECT_EQ(child.stop(signal), 0);
        // symlink_status looks at the link itself. Plain exists would follow it and report a
        // dangling link as absent as well.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    }
}

TEST(FlashsimApp, RefusesToReplaceAFileAndToReadADamagedStateFile) {
    TempDir dir;
    const auto file = dir.path / "notalink";
    // The temporary stream closes at the end of the statement, so the file holds its text before
    // flashsim runs.
    std::ofstream(file) << "keep me";
    // A regular file at the link path must be refused with status 1, and its text must be left
    // intact.
    auto refused = sim_test::run(flashsim(file));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("is not a symbolic link"), std::string::npos) << refused.output;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");

    const auto state = dir.path / "state.json";
    // A truncated JSON object must be reported as corrupt, and no link may remain afterwards.
    std::ofstream(state) << "{\"version\": 1,";
    auto corrupt = sim_test::run(flashsim(dir.path / "tty", {"--state", state.string()}));
    EXPECT_EQ(corrupt.status, 1);
    EXPECT_NE(corrupt.output.find("is corrupt"), std::string::npos) << corrupt.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "tty")));

    // A state path inside a directory that does not exist cannot be written. This also exits with
    // 1 and leaves no link.
    auto unwritable = sim_test::run(flashsim(dir.path / "tty", {"--state", (dir.path / "no/such/dir.json").string()}));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("cannot write state file"), std::string::npos) << unwritable.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "tty")));
}

TEST(FlashsimApp, BadArgumentsAreNamed) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--baud", "12345"}, "baud rate 12345"},
        {{"--address", "300"}, "address 300"},
        {{"--address", "0"}, "address 0 is not in 1..247"},
        {{"--erase-ms", "-5"}, "erase time -5 ms is negative"},
        {{"--parity", "none"}, "--parity expects"},
        {{"--fault", "flaky"}, "unknown fault \"flaky\""},
        {{"--fault", "late=abc"}, "bad number \"abc\""},
        {{"--kind", "toaster"}, "unknown device kind \"toaster\""},
        {{"--kind", "rize2", "--bt-boot-rev", "3"}, "--bt-boot-rev expects a revision"},
        {{"--kind", "rize2", "--ht-start-ms", "-5"}, "--ht-start-ms expects a time"},
        {{"--bogus"}, "unknown option \"--bogus\""},
    };
    TempDir dir;
    // Each bad argument must exit with 2, not the 1 of the refusals above. It must also name the
    // bad value, print the usage text and create no link.
    for (const auto& [args, message] : cases) {
        auto result = sim_test::run(flashsim(dir.path / "tty", args));
        EXPECT_EQ(result.status, 2) << message;
        EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("usage: flashsim"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "tty")));
    }
    // With no arguments at all, the missing --link is the fault that gets named.
    auto missing = sim_test::run({FLASHSIM_PATH});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("--link PATH is required"), std::string::npos);
}

TEST(FlashsimApp, CommandLineFaultsAndStateFileWork) {
    TempDir dir;
    const auto link = dir.path / "tty";
    const auto state = dir.path / "state.json";
    {
        // The bad_crc fault spoils one reply. The state file carries what this run saves over to
        // the second run.
        Child child(flashsim(link, {"--fault", "bad_crc", "--state", state.string()}));
        ASSERT_NE(child.line().find("at address 1"), std::string::npos);
        trov_modbus::Modbus master(std::nullopt, 19200, 0.5);
        master.open(link.string());
        EXPECT_THROW(master.read_register(1, 263), trov_modbus::InvalidResponseError);
        // Without --quiet every exchange is shown.
        EXPECT_EQ(child.line().rfind("flashsim: rx 01 03 01 07 00 01", 0), 0u);
        EXPECT_EQ(child.line(), "flashsim: -- fault bad_crc");
        // 0x04C8 = 1224, which the next read receives because the single bad_crc fault is spent.
        EXPECT_EQ(child.line().rfind("flashsim: tx 01 03 02 04 C8", 0), 0u);
        EXPECT_EQ(master.read_register(1, 263), 1224);
        // Unlocking with the factory key lets register 0 be written. The save coil then makes it
        // outlast the process.
        master.write_single_coil(1, 0, "KEY", build_keys::factory_key);
        master.write_register(1, 0, 31337);
        master.write_single_coil(1, 5, "ON");  // SAVE_SETTINGS
        master.close();
        EXPECT_EQ(child.stop(), 0);
    }
    // A new process on the same state file, with no fault, must read back the 31337 saved above.
    Child child(flashsim(link, {"--quiet", "--state", state.string()}));
    ASSERT_NE(child.line().find("at address 1"), std::string::npos);
    trov_modbus::Modbus master(std::nullopt, 19200, 0.5);
    master.open(link.string());
    EXPECT_EQ(master.read_register(1, 0), 31337);
}
