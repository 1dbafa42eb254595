/*
 * Builds a device for every configuration and checks that each register, command and flag label
 * the configuration names exists on that device with the expected register type. It then checks
 * that device creation rejects bad device and release names and picks the device class from the
 * kind id. The helpers search the device's register and command lists linearly by exact name.
 */
#include "configs/build_config.h"
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "configs/selection.h"

#include "devices/mv_device.h"
#include "devices/rize_device.h"
#include "devices/rize_device_1x.h"
#include "devices/zedad_device.h"

#include <gtest/gtest.h>

using configs::Configuration;

namespace {

// Returns the first register with this exact name, or nullptr.
const devices::Register* find_register(const devices::Device& device, const std::string& name) {
    for (const auto& reg : device.reg_list)
        if (reg.name == name) return &reg;
    return nullptr;
}

bool has_command(const devices::Device& device, const std::string& name) {
    for (const auto& cmd : device.cmd_list)
        if (cmd.name == name) return true;
    return false;
}

void expect_registers_of_type(const devices::Device& device, const std::vector<std::string>& names, const char* type) {
    for (const auto& name : names) {
        const devices::Register* reg = find_register(device, name);
        // ASSERT_NE returns only from this helper, so a missing register skips the rest of this
        // list but the test goes on.
        ASSERT_NE(reg, nullptr) << "no register " << name;
        EXPECT_EQ(reg->type, type) << name;
    }
}

}  // namespace

TEST(BuildConfig, ActiveIsTheConfiguredOne) { EXPECT_EQ(configs::active().module, FLASH_CONFIG_NAME); }

// Every name a configuration lists must exist on its device, so that the
// main window can be built from it.
TEST(BuildConfig, EveryConfigurationFitsItsDevice) {
    for (const Configuration* c : configs::all_configurations()) {
        SCOPED_TRACE(c->module);
        const devices::DeviceKind& kind = configs::select_device(*c);
        const auto device = configs::create_device(*c, nullptr);
        // Compares addresses: the device must use the very kind object that select_device returns.
        EXPECT_EQ(&device->kind(), &kind);
        EXPECT_EQ(device->f_key, configs::FACTORY_KEY);

        expect_registers_of_type(*device, c->setting_reg_list, "rw");
        // An absent factory list is checked as empty.
        expect_registers_of_type(*device, c->factory_reg_list.value_or(std::vector<std::string>{}), "rw");
        expect_registers_of_type(*device, c->supervision_reg_list, "ro");
        expect_registers_of_type(*device, c->diag_reg_list, "diag");
        for (const auto& name : c->supervision_reg_list) {
            const devices::Register* reg = find_register(*device, name);
            // Every bitfield supervision register needs a flags group.
            if (reg && reg->pformat == "bitfield") {
                EXPECT_TRUE(configs::flags_group(*c, name)) << "no flags group for " << name;
            }
        }
        EXPECT_EQ(configs::missing_flag_labels(*c, *device), std::vector<std::string>{});
        for (const auto& group : c->cmd_area_list)
            for (const auto& cmd : group.list) EXPECT_TRUE(has_command(*device, cmd.name)) << cmd.name;
    }
}

TEST(BuildConfig, DeviceCreationFailures) {
    Configuration c = configs::zedad_customer_config();
    c.DEVICE = "Zedad";
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                configs::create_device(c, nullptr);
            } catch (const configs::ConfigurationError& e) {
                EXPECT_STREQ(e.what(), "Bad device name");
                throw;
            }
        },
        configs::ConfigurationError);

    c.kind = "rize2";
    c.DEVICE = "Ri-ZE";
    // Without the dot the release is refused; 2.x below is accepted.
    c.SW_REV = "2x";
    try {
        configs::create_device(c, nullptr);
        ADD_FAILURE() << "release 2x accepted";
    } catch (const configs::ConfigurationError& e) {
        EXPECT_STREQ(e.what(), "Bad release name");
    }
    c.SW_REV = "2.x";
    // dynamic_cast checks the concrete class: release 2.x gives the rize_device RiZE and 1.x the
    // rize_device_1x one.
    EXPECT_TRUE(dynamic_cast<devices::rize_device::RiZE*>(configs::create_device(c, nullptr).get()));
    c.kind = "rize1";
    c.SW_REV = "1.x";
    EXPECT_TRUE(dynamic_cast<devices::rize_device_1x::RiZE*>(configs::create_device(c, nullptr).get()));
    c.kind = "morvane";
    c.DEVICE = "Morvane";
    // Morvane is built with no release at all.
    c.SW_REV = std::nullopt;
    EXPECT_TRUE(dynamic_cast<devices::MV*>(configs::create_device(c, nullptr).get()));
}

TEST(BuildConfig, MisspelledFlagLabelIsReported) {
    Configuration c = configs::zedad_customer_config();
    // Appending a misspelt label to the first flags group must report exactly that label and no
    // other.
    c.flags_groups[0].list.emplace_back("Redy");
    const auto device = configs::create_device(c, nullptr);
    EXPECT_EQ(configs::missing_flag_labels(c, *device), std::vector<std::string>{"Redy"});
}
