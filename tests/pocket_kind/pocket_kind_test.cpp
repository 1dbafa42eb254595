// The Pocket, a kind known to the tests alone, through the program's
// roads: the simulator, supervision, backup, the settings loader, firmware
// programming and the command line. Nothing outside this folder names it.
#include "tests/pocket_kind/pocket_kind.h"

#include "configs/device_factory.h"
#include "configs/factory.h"
#include "configs/selection.h"
#include "devices/device.h"
#include "flashsvc.h"
#include "procedures/backup.h"
#include "procedures/firmware_run.h"
#include "procedures/register_lists.h"
#include "procedures/settings_loader.h"
#include "procedures/supervision.h"
#include "sim/hex_record.h"
#include "sim/simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// TARGET_VOLT.'s address is 18, per register_rows in pocket_kind.cpp.
constexpr std::uint16_t target_volt = 18;  // TARGET_VOLT.'s address
// The holding register the tests overwrite to disturb the first word of the energy table.
constexpr std::uint16_t energy_base = 2048;

class PocketTest : public ::testing::Test {
protected:
    // The kind must be registered before the simulator is built with kind "pocket", since the
    // simulator finds its profile by that name. Erase and restart times are shortened, and the
    // device's sleeps are capped at 20 ms, to keep firmware and command runs quick.
    void SetUp() override {
        pocket::register_pocket_kind();
        char name[] = "/tmp/pocket_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        scratch = name;
        sim::Options o;
        o.kind = "pocket";
        o.erase_time = std::chrono::milliseconds(20);
        o.restart_time = std::chrono::milliseconds(5);
        sim = std::make_unique<sim::Simulator>(o);
        sim->start();
        link = std::make_unique<trov_modbus::Modbus>(sim->slave_path(), 19200, 0.5);
        // The device is created from the Pocket configuration with the factory key, so UNLOCK can
        // later use device->f_key.
        device = configs::create_device(pocket::pocket_config(), link.get(), configs::FACTORY_KEY);
        device->modbus_addr(sim->address());
        device->set_sleep(
            [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.02))); });
    }
    // Teardown runs in reverse dependency order: the device uses the link, and the link uses the
    // simulator's port.
    void TearDown() override {
        device.reset();
        link.reset();
        sim.reset();
        fs::remove_all(scratch);
    }

    // flashsvc in this process, with the Pocket's configuration.
    int flashsvc(std::vector<std::string> args) {
        // The stream buffers are cleared so that each call's output and errors stand alone for the
        // checks after it.
        args.insert(args.begin(), {"--config", "pocket_factory_config", "--timeout", "0.5"});
        out.str("");
        err.str("");
        return flashsvc::run(args, out, err);
    }
    int flashsvc_on_port(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", sim->slave_path()});
        return flashsvc(std::move(args));
    }

    // The backup writes a single folder into scratch; any other count fails the test but still
    // returns a path.
    fs::path only_folder_in(const fs::path& parent) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(parent))
            if (e.is_directory()) found.push_back(e.path());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path() : found.front();
    }

    fs::path scratch;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::Device> device;
    std::ostringstream out, err;
};

TEST_F(PocketTest, ItsConfigurationSelectsItsKindAndItsDriver) {
    // select_device returns the registered static kind itself, not a copy.
    EXPECT_EQ(&configs::select_device(pocket::pocket_config()), &pocket::pocket_kind());
    EXPECT_EQ(&device->kind(), &pocket::pocket_kind());
    // The text is the profile's server_id.
    EXPECT_EQ(device->get_str("SW_ID"), "Pocket 1.00");
}

// Its window shows neither lamp, yet the readings carry both flags; the
// flags a window leaves out stay in the device's map.
TEST_F(PocketTest, SupervisionLearnsAccessAndBootloaderFromTheKind) {
    const configs::Configuration& config = pocket::pocket_config();
    const std::vector<devices::Register*> regs =
        procedures::build_object_list(config.supervision_reg_list, device->reg_list);
    const procedures::ValueRules rules{device->kind()};

    // Fresh from SetUp, the simulated device is locked and in its application, so both flags read
    // false.
    procedures::SupervisionReading reading = procedures::read_supervision(*device, regs, rules);
    ASSERT_TRUE(reading.outcome);
    EXPECT_EQ(reading.factory_access, std::optional<bool>(false));
    EXPECT_EQ(reading.bootloader, std::optional<bool>(false));
    for (std::size_t i = 0; i < regs.size(); ++i)
        EXPECT_TRUE(reading.registers[i].acceptable) << regs[i]->name << " = " << reading.registers[i].value;

    // The device is locked again at once so that later steps start from the locked state.
    device->execute_cmd("UNLOCK", device->f_key);
    reading = procedures::read_supervision(*device, regs, rules);
    EXPECT_EQ(reading.factory_access, std::optional<bool>(true));
    device->execute_cmd("LOCK");

    const devices::Register& status = device->find_register("STATUS");
    // The map keeps all 10 status bits, while the configuration's STATUS group shows only its 4
    // names.
    EXPECT_EQ(status.bitfield.size(), 10u) << "the map keeps every flag";
    EXPECT_EQ(procedures::shown_flags(status, config).size(), 4u);
}

TEST_F(PocketTest, BackupThenWriteAllGivesTheDeviceItsConfigurationBack) {
    // The energy table is captured before it is disturbed, to compare with what the loader writes
    // back.
    const std::vector<std::uint16_t> table = sim->table("energy");
    const procedures::Backup backup = procedures::backup_device(*device, scratch.string());
    ASSERT_TRUE(backup.outcome);
    ASSERT_EQ(backup.files.size(), 3u) << "settings, access rights and the energy table";
    // The third file name carries the default serial, 77.
    EXPECT_THAT(backup.files[2], HasSubstr("Pocket ET - SN 77"));

    // Both a setting and a table word are changed, so write_all must restore each of them from the
    // backup.
    sim->set_holding_register(target_volt, 1500);
    sim->set_holding_register(energy_base, 9);
    procedures::SettingsLoader loader(*device, procedures::loader_shape(device->kind()));
    loader.open_directory(backup.folder);
    ASSERT_TRUE(loader.write_all_ready());
    const procedures::Outcome written = loader.write_all().outcome;
    ASSERT_TRUE(written) << written.message();

    EXPECT_EQ(sim->saved_settings().at(target_volt), 2000);
    EXPECT_EQ(sim->saved_table("energy"), table);
    // After write_all, the simulator is left locked.
    EXPECT_FALSE(sim->unlocked());
}

TEST_F(PocketTest, FirmwareGoesInThroughItsOneProcessor) {
    const procedures::ProgramRun& run = procedures::program_run(device->kind());
    EXPECT_EQ(&run, &procedures::led_program_run());
    const std::vector<std::string> lines = sim::make_firmware_hex(300);
    ASSERT_TRUE(procedures::program_firmware(*device, lines, run, {}));
    EXPECT_EQ(sim->program_image(), sim::image_from_hex_lines(lines));
    EXPECT_TRUE(sim->program_valid());
    EXPECT_FALSE(sim->in_bootloader());
}

TEST_F(PocketTest, TheCommandLineServesIt) {
    // flashsvc opens the port itself.
    device.reset();
    link.reset();
    ASSERT_EQ(flashsvc_on_port({"status"}), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("Pocket 1.00"));
    EXPECT_THAT(out.str(), Not(HasSubstr("(unexpected)")));

    ASSERT_EQ(flashsvc_on_port({"backup", scratch.string()}), 0) << err.str();
    const fs::path folder = only_folder_in(scratch);

    // A dry run lists the files and the write order without --port.
    ASSERT_EQ(flashsvc({"load", "--dry-run", folder.string()}), 0) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("energy table file:"));
    EXPECT_THAT(out.str(), HasSubstr("order: UNLOCK, setting, SAVE_SETTINGS, access, SAVE_ACCESS, energy table, "
                                     "SAVE_TABLES, LOCK"));

    sim->set_holding_register(target_volt, 1500);
    ASSERT_EQ(flashsvc_on_port({"load", folder.string()}), 0) << err.str();
    EXPECT_EQ(sim->saved_settings().at(target_volt), 2000);

    // Its firmware files are told by its own name pattern.
    const std::vector<std::string> lines = sim::make_firmware_hex(200);
    const auto write_hex = [&](const std::string& name) {
        std::ofstream file(scratch / name);
        for (const std::string& line : lines) file << line << "\n";
        return (scratch / name).string();
    };
    // Exit code 1: the name lacks the kind's pattern "POCKET", so nothing is programmed.
    EXPECT_EQ(flashsvc_on_port({"program", write_hex("other.hex")}), 1);
    EXPECT_THAT(err.str(), HasSubstr("shall contains POCKET"));
    ASSERT_EQ(flashsvc_on_port({"program", write_hex("POCKET_v1.hex")}), 0) << err.str();
    EXPECT_EQ(sim->program_image(), sim::image_from_hex_lines(lines));
}

}  // namespace
