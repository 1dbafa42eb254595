// The Ri-ZE 2.x driver over a real pseudo-terminal against the simulated
// Ri-ZE 2.x: both processors programmed at both speeds, tables and status.
#include <gtest/gtest.h>

#include <thread>

#include "devices/rize_device.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"

namespace {

// Drives the Ri-ZE 2.x driver over the simulator's pseudo-terminal and checks the results on the
// simulator's side. It covers both processors programmed at both speeds, tables saved through the
// driver, and a flash energy that follows the voltage. Each test gets a fresh simulator, a Modbus
// link on its slave path and a driver at address 1. The driver holds the same key the simulator
// was given, so UNLOCK with f_key is accepted. Timings are shortened in the options, and the
// driver's waits are capped through set_sleep.
constexpr std::uint16_t key = 0x3C5A;

class RiZEOnSimulator : public ::testing::Test {
protected:
    // The kind and the factory key must match the driver and key used below. Erase and
    // high-tension times are cut to tens of milliseconds so that programming and start-up finish
    // quickly.
    static sim::Options options() {
        sim::Options o;
        o.kind = "rize2";
        o.factory_key = key;
        o.erase_time = std::chrono::milliseconds(20);
        o.ht_start_time = std::chrono::milliseconds(20);
        o.ht_switch_time = std::chrono::milliseconds(20);
        o.ht_record_time = std::chrono::milliseconds(0);
        return o;
    }
    // The simulator is built in the initializer list and started before the link is created on
    // device.slave_path().
    RiZEOnSimulator() : device(options()) {
        device.start();
        // The link runs at 19200. The first test checks that the link is back at this rate after a
        // high_speed load.
        link = std::make_unique<trov_modbus::Modbus>(device.slave_path(), 19200, 0.5);
        dev = std::make_unique<devices::rize_device::RiZE>(link.get(), 1, key);
        // The driver's waits, shortened to what the simulator needs.
        dev->set_sleep([](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.1))); });
    }

    sim::Simulator device;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::rize_device::RiZE> dev;
};

TEST_F(RiZEOnSimulator, BothProcessorsProgrammedAtBothSpeeds) {
    // Each pass reprograms both processors. The second speed therefore reloads a device that has
    // already been running its applications.
    for (const char* speed : {"normal", "high_speed"}) {
        SCOPED_TRACE(speed);
        const auto bt = sim::make_firmware_hex(1500, 0x0000, 11);
        const auto ht = sim::make_firmware_hex(1200, 0x8000, 12);
        dev->bt_program(bt, speed);
        EXPECT_TRUE(device.in_bootloader());
        dev->ht_program(ht, speed);
        EXPECT_EQ(link->baudrate(), 19200);
        // APP leaves the bootloader. The 100 ms pause lets the simulated applications start before
        // the images, validity and software IDs are read.
        dev->execute_cmd("APP");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(device.program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
        EXPECT_EQ(device.program_image(sim::Processor::ht), sim::image_from_hex_lines(ht));
        EXPECT_TRUE(device.program_valid(sim::Processor::bt));
        EXPECT_TRUE(device.program_valid(sim::Processor::ht));
        EXPECT_EQ(dev->get_str("BT_SW_ID"), "RiZE 2.02");
        EXPECT_EQ(dev->get_str("HT_SW_ID"), "ReVA_ZE 2.02");
    }
}

TEST_F(RiZEOnSimulator, TablesAreWrittenSavedAndReadBack) {
    // There are 512 flash-time entries, 40 to 551, and 16 energy groups of four words. For
    // example, group 2 is 1500, 100, 80, 150.
    std::vector<long> ftime(512), energy(64);
    for (int i = 0; i < 512; ++i) ftime[i] = 40 + i;
    for (int j = 0; j < 16; ++j)
        energy[4 * j] = 500 * (j + 1), energy[4 * j + 1] = 100, energy[4 * j + 2] = 80, energy[4 * j + 3] = 150;
    // The writes happen between UNLOCK and LOCK. SAVE_TABLES produces the simulator's saved copy,
    // and that copy is what gets compared.
    dev->execute_cmd("UNLOCK", dev->f_key);
    dev->write_ftime_table(ftime);
    dev->write_energy_table(energy);
    dev->execute_cmd("SAVE_TABLES");
    dev->execute_cmd("LOCK");
    const auto saved_ftime = device.saved_table("ftime");
    const auto saved_energy = device.saved_table("energy");
    EXPECT_EQ(std::vector<long>(saved_ftime.begin(), saved_ftime.end()), ftime);
    EXPECT_EQ(std::vector<long>(saved_energy.begin(), saved_energy.end()), energy);
    // The flash-time table starts at register 1024. Reading 64 registers from 1472 ends at 1535,
    // which is entry 511, whose value is 40 + 511.
    EXPECT_EQ(dev->read_registers(1024 + 448, 64).back(), 40 + 511);
}

TEST_F(RiZEOnSimulator, VoltageAndFlashTimeSetTheFlashEnergy) {
    dev->execute_cmd("UNLOCK", dev->f_key);
    dev->set_voltage(200);
    dev->set("FTIME_PRESET", 300);
    dev->flash();
    const auto low = dev->get_last_flash_energy();
    dev->set_voltage(280);
    // The charger needs about a second to bring the bank to the new voltage.
    for (int i = 0; i < 60 && !dev->get_flag("READY"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With the same 300 flash time, the higher voltage must give a larger last-flash energy.
    dev->flash();
    EXPECT_GT(dev->get_last_flash_energy(), low);
    // The status read returns 34 named flags on this kind, and HT_STARTED shows the second
    // processor running.
    EXPECT_EQ(dev->get_state().size(), 34u);
    EXPECT_EQ(dev->get_flag("HT_STARTED"), 1);
}

}  // namespace
