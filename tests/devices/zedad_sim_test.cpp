// The driver over a real pseudo-terminal against the device simulator: the
// whole road from driver to serial port to a device that behaves like one.
#include <gtest/gtest.h>

#include <thread>

#include "devices/nvm_model.h"
#include "devices/zedad_device.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"
#include "test_support.h"

namespace {

// The simulator's factory key and the driver's key are the same value, so UNLOCK with the driver's
// f_key is accepted.
constexpr std::uint16_t key = 0x2B7E;

class ZeDADOnSimulator : public ::testing::Test {
protected:
    static sim::Options options() {
        sim::Options o;
        o.factory_key = key;
        // Shortens the simulated erase wait so programming runs quickly.
        o.erase_time = std::chrono::milliseconds(20);
        return o;
    }
    ZeDADOnSimulator() : device(options()) {
        // The simulator is started before the link opens its slave path.
        device.start();
        link = std::make_unique<trov_modbus::Modbus>(device.slave_path(), 19200, 0.5);
        dev = std::make_unique<devices::ZeDAD>(link.get(), 1, key);
        // Real waits; only the 2 s settling after the speed switch is shortened.
        dev->set_sleep([](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.2))); });
    }

    // Declared before link and dev: members are destroyed in reverse order, so the driver and link
    // go before the simulator they talk to.
    sim::Simulator device;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::ZeDAD> dev;
};

TEST_F(ZeDADOnSimulator, ReadsIdentityStatusAndCounters) {
    EXPECT_EQ(dev->get_str("SW_ID"), "ZeDAD 2.00");
    device.set_holding_register(277, 1);
    device.set_holding_register(278, 2);
    // Register 278 is the high word and 277 the low: 2 × 65536 + 1 = 131073.
    EXPECT_EQ(dev->get_start_count(), 131073u);
    // There is one entry per flag of the Ze-DAD map, which holds 24.
    EXPECT_EQ(dev->get_state().size(), 24u);
    EXPECT_EQ(dev->get_flag("BOOTLOADER"), 0);
}

TEST_F(ZeDADOnSimulator, UnlockedTableWriteIsSavedAndLockedAgain) {
    std::vector<long> table(36);
    for (int i = 0; i < 36; ++i) table[i] = 1000 + i;
    dev->execute_cmd("UNLOCK", dev->f_key);
    dev->write_current_table(table);
    dev->execute_cmd("SAVE_TABLES");
    dev->execute_cmd("LOCK");
    const auto saved = device.saved_current_table();
    ASSERT_GE(saved.size(), 36u);
    // The saved copy, not the working one, must hold the table, because SAVE_TABLES ran before
    // LOCK.
    for (int i = 0; i < 36; ++i) EXPECT_EQ(saved[i], 1000 + i);
    EXPECT_FALSE(device.unlocked());
}

TEST_F(ZeDADOnSimulator, ProgramsFirmwareAtHighSpeedAndComesBack) {
    const auto lines = sim::make_firmware_hex(600);
    devices_test::ScopedLog log;
    std::size_t last_progress = 0;
    dev->bt_program(lines, "high_speed", [&](std::size_t done, std::size_t) { last_progress = done; });
    // The last progress report counts every line of the file.
    EXPECT_EQ(last_progress, lines.size());
    EXPECT_TRUE(log->has(logging::DEBUG, "Turn client to 460800bps"));
    EXPECT_TRUE(device.in_bootloader());
    EXPECT_TRUE(device.program_valid());
    EXPECT_EQ(device.program_image(), sim::image_from_hex_lines(lines));
    // After the 460800 bps transfer, both ends are back at 19200.
    EXPECT_EQ(link->baudrate(), 19200);
    EXPECT_EQ(device.baudrate(), 19200);
    dev->execute_cmd("APP");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dev->get_str("SW_ID"), "ZeDAD 2.00");
}

TEST_F(ZeDADOnSimulator, CounterAreasReadInFullWithoutErrors) {
    const auto areas = devices::read_areas(*dev);
    ASSERT_EQ(areas.size(), 128u);
    for (const auto& a : areas) {
        EXPECT_FALSE(a.read_error);
        // Each area must be either empty or valid, and never carry a read error.
        EXPECT_TRUE(a.isempty() || a.isvalid());
    }
}

}  // namespace
