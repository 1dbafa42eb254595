// The adapter latency note, from a fake device tree.
#include "trov_modbus/adapter_latency.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace trov_modbus {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds a throwaway device tree under the temp directory: `sys` mimics the class/tty layout where
// an adapter's latency file lives, and `dev` holds placeholder files standing for port nodes.
class FakeSysfs : public ::testing::Test {
protected:
    FakeSysfs() { fs::create_directories(dev); }
    // Removing `root` deletes both halves, so adapters made by one test never appear in the next,
    // which reuses the same path.
    ~FakeSysfs() override { fs::remove_all(root); }

    // A USB adapter `name` with `timer` in its latency file.
    std::string adapter(const std::string& name, const std::string& timer) {
        // The advice quotes this exact path in its `echo` command (see the first test).
        const fs::path dir = sys / "class" / "tty" / name / "device";
        fs::create_directories(dir);
        std::ofstream(dir / "latency_timer") << timer;
        // A one-byte file stands in for the device node so the port path exists.
        std::ofstream(dev / name).put('\0');
        return (dev / name).string();
    }

    // The process id in the name keeps test processes running at the same time out of each other's
    // trees.
    fs::path root = fs::temp_directory_path() / ("latency_test_" + std::to_string(::getpid()));
    fs::path sys = root / "sys";
    fs::path dev = root / "dev";
};

TEST_F(FakeSysfs, TimerAboveOneMillisecondIsSaidWithHowToLowerIt) {
    const std::string port = adapter("ttyUSB0", "16\n");
    const auto advice = latency_advice(port, sys.string());
    ASSERT_TRUE(advice.has_value());
    EXPECT_THAT(*advice, HasSubstr("Serial port " + port + " is a USB adapter with a latency timer of 16 ms"));
    EXPECT_THAT(*advice, HasSubstr("echo 1 > " + (sys / "class/tty/ttyUSB0/device/latency_timer").string()));
}

TEST_F(FakeSysfs, NothingToSayForLowTimersAndPortsWithoutOne) {
    // A timer of 1 ms or 0 needs no advice, and a value that does not parse as a number gives none
    // either.
    EXPECT_FALSE(latency_advice(adapter("ttyUSB1", "1"), sys.string()));
    EXPECT_FALSE(latency_advice(adapter("ttyUSB2", "0"), sys.string()));
    EXPECT_FALSE(latency_advice(adapter("ttyUSB3", "garbage"), sys.string()));
    std::ofstream(dev / "ttyS0").put('\0');
    // This port has a node in `dev` but no latency file under `sys`.
    EXPECT_FALSE(latency_advice((dev / "ttyS0").string(), sys.string()));  // built-in port
    EXPECT_FALSE(latency_advice("/dev/pts/3", sys.string()));
}

TEST_F(FakeSysfs, LinksToTheAdapterLeadToItsTimer) {
    const std::string port = adapter("ttyUSB4", "8");
    const fs::path by_id = dev / "serial" / "by-id";
    fs::create_directories(by_id);
    // A relative link like those under /dev/serial/by-id; `adapter_latency` must follow it to
    // ttyUSB4 to find its 8 ms timer.
    fs::create_symlink("../../ttyUSB4", by_id / "usb-Maker_RS485-if00-port0");
    const auto latency = adapter_latency((by_id / "usb-Maker_RS485-if00-port0").string(), sys.string());
    ASSERT_TRUE(latency.has_value());
    EXPECT_EQ(latency->milliseconds, 8);
}

}  // namespace
}  // namespace trov_modbus
