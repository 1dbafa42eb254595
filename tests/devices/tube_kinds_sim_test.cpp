// The Ri-ZE 1.x and Morvane drivers over a real pseudo-terminal against
// their simulated devices: firmware images equal to the files, tables
// written and saved, a signed setting that crosses the link, and the
// energy of one flash in each kind's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "devices/mv_device.h"
#include "devices/rize_device_1x.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"

namespace {

// Runs the Ri-ZE 1.x and Morvane drivers against simulators of their kinds over pseudo-terminals
// and checks what lands on the simulator side. The checks cover program images equal to the hex
// files, holding registers after setters, saved tables and flash energy. OnSimulator bundles a
// started simulator, a Modbus link on its slave path and a driver at address 1 that shares the
// simulator's factory key. short_waits caps the driver's sleeps. The last test runs one simulator
// of each kind at once and compares their energies after converting units.
constexpr std::uint16_t key = 0x3C5A;

// All kinds share these options and only kind differs. The shortened erase and high-tension times
// keep programming and start-up quick.
sim::Options options(const char* kind) {
    sim::Options o;
    o.kind = kind;
    o.factory_key = key;
    o.erase_time = std::chrono::milliseconds(20);
    o.ht_start_time = std::chrono::milliseconds(20);
    o.ht_switch_time = std::chrono::milliseconds(20);
    o.ht_record_time = std::chrono::milliseconds(0);
    return o;
}

// Driver sleeps longer than 0.1 s are cut to 0.1 s, and shorter ones are kept as they are.
void short_waits(devices::Device& dev) {
    dev.set_sleep([](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.1))); });
}

// Lets the charger bring the bank back before the next flash.
void wait_ready(devices::Device& dev) {
    // Polls READY every 50 ms and gives up after 60 tries, about 3 s, without failing. The
    // following flash then shows the outcome.
    for (int i = 0; i < 60 && !dev.get_flag("READY"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The members are declared simulator, link, driver, so they are destroyed in reverse order: the
// driver first and the simulator last.
template <typename Driver>
struct OnSimulator {
    explicit OnSimulator(const char* kind) : device(options(kind)) {
        device.start();
        link = std::make_unique<trov_modbus::Modbus>(device.slave_path(), 19200, 0.5);
        dev = std::make_unique<Driver>(link.get(), 1, key);
        short_waits(*dev);
    }
    sim::Simulator device;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<Driver> dev;
};

TEST(RiZE1OnSimulator, BothProcessorsProgrammedAndTheApplicationsRun) {
    OnSimulator<devices::rize_device_1x::RiZE> s("rize1");
    const auto bt = sim::make_firmware_hex(1500, 0x0000, 21);
    const auto ht = sim::make_firmware_hex(1200, 0x8000, 22);
    // Only the first processor takes a speed on this kind, so ht_program is called without one.
    // The link is back at 19200 afterwards.
    s.dev->bt_program(bt, "high_speed");
    s.dev->ht_program(ht);
    EXPECT_EQ(s.link->baudrate(), 19200);
    s.dev->execute_cmd("APP");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.device.program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
    EXPECT_EQ(s.device.program_image(sim::Processor::ht), sim::image_from_hex_lines(ht));
    EXPECT_EQ(s.dev->get_str("BT_SW_ID"), "RiZE 2.00");
    EXPECT_EQ(s.dev->get_str("HT_SW_ID"), "ReVA_ZE 2.00");
    EXPECT_EQ(s.dev->get_flag("HT_STARTED"), 1);
}

TEST(RiZE1OnSimulator, SettingsAndTablesCrossTheLink) {
    OnSimulator<devices::rize_device_1x::RiZE> s("rize1");
    // A negative shift crosses the link and reads back as the text "-1". The register map shows
    // the raw word 65535 the same way.
    s.dev->set_sync_shift(0, -1);
    EXPECT_EQ(s.dev->get_str("SYNC_SHIFT"), "-1");
    s.dev->set_io6("low", "TTL", "sync_output");
    // Holding register 63 receives the one configuration word the setter builds from its three
    // arguments.
    EXPECT_EQ(s.device.holding_register(63), 52);
    EXPECT_EQ(s.dev->get_config_inputs(), 16) << "the simulated inputs all read 0";
    std::vector<long> ftime(512), energy(64);
    for (int i = 0; i < 512; ++i) ftime[i] = 40 + i;
    for (int j = 0; j < 16; ++j)
        energy[4 * j] = 500 * (j + 1), energy[4 * j + 1] = 100, energy[4 * j + 2] = 80, energy[4 * j + 3] = 150;
    // The tables are written with UNLOCK before and LOCK after the save, as on the 2.x.
    s.dev->execute_cmd("UNLOCK", s.dev->f_key);
    s.dev->write_ftime_table(ftime);
    s.dev->write_energy_table(energy);
    s.dev->execute_cmd("SAVE_TABLES");
    s.dev->execute_cmd("LOCK");
    const auto saved_ftime = s.device.saved_table("ftime");
    const auto saved_energy = s.device.saved_table("energy");
    EXPECT_EQ(std::vector<long>(saved_ftime.begin(), saved_ftime.end()), ftime);
    EXPECT_EQ(std::vector<long>(saved_energy.begin(), saved_energy.end()), energy);
}

TEST(MorvaneOnSimulator, FirmwareLoadAndItsAddressPreset) {
    OnSimulator<devices::MV> s("morvane");
    const auto bt = sim::make_firmware_hex(1500, 0x0000, 31);
    // This kind is programmed through bt_program only. Its identity sits in SW_ID rather than
    // BT_SW_ID.
    s.dev->bt_program(bt, "high_speed");
    EXPECT_EQ(s.link->baudrate(), 19200);
    s.dev->execute_cmd("APP");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.device.program_image(sim::Processor::bt), sim::image_from_hex_lines(bt));
    EXPECT_EQ(s.dev->get_str("SW_ID"), "RiZE 2.00");
    s.dev->execute_cmd("UNLOCK", s.dev->f_key);
    s.dev->set_modbus_addr(12);
    // Holding register 17 is MODBUS ADD PRESET on this kind, as the map test also checks.
    EXPECT_EQ(s.device.holding_register(17), 12);
    // No flash-time table on this kind.
    EXPECT_THROW(s.dev->write_registers(1024, std::vector<long>(64, 1)), std::exception);
    std::vector<long> energy(64, 0);
    // The third word of each group stays 0 here. For example, group 0 is 300, 90, 0, 200.
    for (int j = 0; j < 16; ++j) energy[4 * j] = 300 * (j + 1), energy[4 * j + 1] = 90, energy[4 * j + 3] = 200;
    s.dev->write_energy_table(energy);
    s.dev->execute_cmd("SAVE_TABLES");
    const auto saved = s.device.saved_table("energy");
    EXPECT_EQ(std::vector<long>(saved.begin(), saved.end()), energy);
}

// The same bank, voltage and flash time give the same flash on both kinds:
// the Ri-ZE 1.x shows it in hundredths of a joule, the Morvane in joules.
TEST(MorvaneOnSimulator, FlashEnergyInJoules) {
    // The two simulators run side by side, each on its own pseudo-terminal.
    OnSimulator<devices::rize_device_1x::RiZE> rize("rize1");
    OnSimulator<devices::MV> mv("morvane");
    double joules[2] = {};
    int i = 0;
    // Both drivers are used through TubeDevice, so the same calls reach each kind: MODE 0,
    // FTIME_PRESET 400, voltage 250, wait for READY, then flash.
    for (devices::TubeDevice* dev :
         {static_cast<devices::TubeDevice*>(rize.dev.get()), static_cast<devices::TubeDevice*>(mv.dev.get())}) {
        dev->execute_cmd("UNLOCK", dev->f_key);
        dev->set("MODE", 0);
        dev->set("FTIME_PRESET", 400);
        dev->set_voltage(250);
        wait_ready(*dev);
        dev->flash();
        joules[i++] = static_cast<double>(dev->get_last_flash_energy());
    }
    // The first check guards against both sides reading near zero. The 1.x value, in hundredths
    // and divided by 100, must then be within 5% of the Morvane's. For example, 1234 is compared
    // with 12.34 ± 0.62.
    EXPECT_GT(joules[1], 5.0);
    EXPECT_NEAR(joules[0] / 100, joules[1], 0.05 * joules[1]);
}

}  // namespace
