/*
 * Tests the configuration data and the selection logic that reads it. This covers item defaults
 * and how a kind id with its device and release names maps to a device kind or a
 * ConfigurationError. It also checks which tool modules each device and release gets, the exact
 * content of the shipped customer configuration, and shape rules every configuration must keep.
 */
#include "configs/configurations.h"
#include "configs/selection.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <set>

using configs::Configuration;
using configs::item;

namespace {

// Names are kept in list order, so the comparisons below also check order.
std::vector<std::string> names_of(const std::vector<item>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.name);
    return out;
}

// Labels are kept in list order.
std::vector<std::string> labels_of(const std::vector<item>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.label);
    return out;
}

// Starts from the customer configuration and changes only the three fields that device selection
// reads, so every other field stays valid.
Configuration with_kind(std::string kind, std::string device, std::optional<std::string> sw_rev) {
    Configuration c = configs::zedad_customer_config();
    c.kind = std::move(kind);
    c.DEVICE = std::move(device);
    c.SW_REV = std::move(sw_rev);
    return c;
}

}  // namespace

TEST(Item, NameOnlyDefaults) {
    item a("STATUS");
    item b("IO_STATE");
    EXPECT_EQ(a.label, "STATUS");
    EXPECT_EQ(a.column, 0);
    EXPECT_EQ(a.row, 0);
    EXPECT_TRUE(a.list.empty());
    // Items are disabled on a closed port unless told otherwise.
    EXPECT_TRUE(a.disable_on_closed_com);
    // Adding to a's list must not show up in b's.
    a.list.emplace_back("Ready");
    EXPECT_TRUE(b.list.empty());         // each item has its own list
    EXPECT_EQ(item("X", "").label, "");  // an explicit empty label stays empty
}

// select_device must return the kind whose id is the configuration's kind. For the Ze-DAD the
// release name is ignored, so even nonsense passes.
TEST(DeviceSelection, TheKindIdAndItsNames) {
    // clang-format off
    const std::tuple<const char*, const char*, std::optional<std::string>> good[] = {
        {"zedad", "Ze-DAD", std::nullopt},
        {"zedad", "Ze-DAD", "nonsense"},  // SW_REV not read
        {"rize1", "Ri-ZE", "1.x"},
        {"rize2", "Ri-ZE", "2.x"},
        {"morvane", "Morvane", std::nullopt},
    };
    // clang-format on
    for (const auto& [kind, device, rev] : good)
        EXPECT_EQ(configs::select_device(with_kind(kind, device, rev)).id, kind) << kind;

    // Each row ends with the expected message. A release error comes when the release is missing,
    // lacks its dot or names the other Ri-ZE generation. Device names must match exactly, case and
    // hyphen included, and an empty or unknown id is a device error.
    const std::tuple<const char*, const char*, std::optional<std::string>, const char*> bad[] = {
        {"rize2", "Ri-ZE", "2x", "Bad release name"},        {"rize2", "Ri-ZE", std::nullopt, "Bad release name"},
        {"rize2", "Ri-ZE", "1.x", "Bad release name"},  // the id decides; the names must agree
        {"zedad", "ZeDAD", std::nullopt, "Bad device name"}, {"zedad", "ze-dad", std::nullopt, "Bad device name"},
        {"morvane", "Ri-ZE", "2.x", "Bad device name"},      {"", "Ze-DAD", std::nullopt, "Bad device name"},
        {"rize3", "Ri-ZE", "3.x", "Bad device name"},
    };
    for (const auto& [kind, device, rev, message] : bad) {
        try {
            // Returning without a throw is a failure; any other exception type escapes the catch
            // and fails the test.
            configs::select_device(with_kind(kind, device, rev));
            ADD_FAILURE() << kind << " " << device;
        } catch (const configs::ConfigurationError& e) {
            // EXPECT_STREQ compares the text, not the pointer.
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// The customer Ze-DAD gets three tools; its factory release adds nvm_widget and access_view and
// nothing else.
TEST(DeviceSelection, ToolsByDeviceAndRelease) {
    const auto& customer = configs::zedad_customer_config();
    EXPECT_EQ(configs::tool_modules(customer),
              (std::vector<std::string>{"current_widget", "settings_loader_widget_LED", "boot_widget_LED"}));
    EXPECT_FALSE(configs::is_factory(customer));

    const auto& factory = configs::zedad_factory_config();
    EXPECT_TRUE(configs::is_factory(factory));
    EXPECT_EQ(configs::tool_modules(factory),
              (std::vector<std::string>{"current_widget", "settings_loader_widget_LED", "boot_widget_LED", "nvm_widget",
                                        "access_view"}))
        << "the Ze-DAD has neither the sequence's registers nor a second processor";

    const auto rize = configs::tool_modules(with_kind("rize1", "Ri-ZE", "1.x"));
    EXPECT_EQ(rize, configs::tool_modules(with_kind("rize2", "Ri-ZE", "2.x")));
    // Both Ri-ZE releases get the same four tools.
    EXPECT_EQ(rize.size(), 4u);
    EXPECT_EQ(configs::tool_modules(with_kind("morvane", "Morvane", std::nullopt)),
              (std::vector<std::string>{"energy_widget"}));

    Configuration rize_factory = with_kind("rize2", "Ri-ZE", "2.x");
    rize_factory.RELEASE = "factory";
    // Factory Ri-ZE carries all four factory tools, while factory Morvane has seq_view but no
    // loader_widget.
    for (const char* tool : {"nvm_widget", "access_view", "seq_view", "loader_widget"})
        EXPECT_TRUE(configs::has_tool(rize_factory, tool)) << tool;
    Configuration mv_factory = with_kind("morvane", "Morvane", std::nullopt);
    mv_factory.RELEASE = "factory";
    EXPECT_TRUE(configs::has_tool(mv_factory, "seq_view"));
    EXPECT_FALSE(configs::has_tool(mv_factory, "loader_widget"));
}

// Pins the shipped customer configuration: its strings, the optional fields left empty and the
// length of each list, so any edit to it shows up here.
TEST(DeliveredConfiguration, AsShipped) {
    const Configuration& c = configs::configuration("zedad_customer_config");
    EXPECT_EQ(c.title, "Ze-DAD Service software v2.0");
    EXPECT_EQ(c.LOG_HEIGHT, 6);
    EXPECT_EQ(c.RELEASE, "customer");
    EXPECT_EQ(c.DEVICE, "Ze-DAD");
    EXPECT_FALSE(c.SW_REV);
    EXPECT_FALSE(c.factory_reg_list);
    EXPECT_EQ(c.setting_reg_list.size(), 34u);
    EXPECT_EQ(c.supervision_reg_list.size(), 23u);
    EXPECT_EQ(c.diag_reg_list.size(), 8u);
    EXPECT_EQ(c.basic_cmd_list.size(), 5u);
    EXPECT_EQ(c.factory_cmd_list.size(), 11u);
    EXPECT_EQ(c.hacks_cmd_list.size(), 8u);
    EXPECT_EQ(c.diag_cmd_list.size(), 9u);
    EXPECT_EQ(c.modbus_hack_button_list.size(), 7u);

    EXPECT_EQ(labels_of(c.top_menu_list), (std::vector<std::string>{"Bootloader", "Settings' Loader"}));
    ASSERT_EQ(c.cmd_area_list.size(), 1u);
    EXPECT_EQ(c.cmd_area_list[0].label, "Basics");
    // The single command area lists the basic commands in the same order.
    EXPECT_EQ(names_of(c.cmd_area_list[0].list), names_of(c.basic_cmd_list));
    EXPECT_EQ(names_of(c.area_list),
              (std::vector<std::string>{"SETTING_AREA", "SUPERV_AREA", "FLAGS_AREA", "COMMANDS"}));
    EXPECT_EQ(configs::area(c, "COMMANDS").column, 3);
    // area throws core::KeyError for an area the configuration lacks; the customer build has
    // neither a diagnostics nor a factory area.
    EXPECT_THROW(configs::area(c, "DIAG_AREA"), core::KeyError);
    EXPECT_THROW(configs::area(c, "FACTORY_AREA"), core::KeyError);

    // Flag filtering: group lists decide, their order does not matter.
    EXPECT_TRUE(configs::shows_flag(c, "STATUS", "Factory access"));
    EXPECT_FALSE(configs::shows_flag(c, "STATUS", "Configured"));
    EXPECT_TRUE(configs::shows_flag(c, "IO_STATE", "Input 6"));
    EXPECT_FALSE(configs::shows_flag(c, "IO_STATE", "Input 7"));
    EXPECT_FALSE(configs::shows_flag(c, "INT_ERRORS", "Memory error"));  // no group
    // flags_group returns the group's item, whose column and row place it in the flags area.
    EXPECT_EQ(configs::flags_group(c, "COM_ERRORS")->column, 1);
    EXPECT_EQ(configs::flags_group(c, "COM_ERRORS")->row, 2);
}

// Checks every configuration can be shown: required areas, known action
// names, known fault names. Register and command names are checked against
// the device maps in build_config_test.
TEST(AllConfigurations, AreWellFormed) {
    // Action names a top menu or diagnostics command list may use; any other name fails the check
    // on those lists.
    const std::set<std::string> actions = {
        "FTIME_TABLE",      "ENERGY_TABLE",        "CURRENT_TABLE",     "ACCESS",
        "SEQUENCIES",       "BOOTLOADER",          "SETTINGS_LOADER",   "LOADER",
        "NVM_VIEW",         "READ_BASIC_ID",       "READ_REGULAR_ID",   "READ_ID_OBJECT_0",
        "READ_ID OBJECT_1", "GET_COM_EVENT_COUNT", "GET_COM_EVENT_LOG", "REPORT_SERVER_ID",
        "RESTART_COM",      "RETURN_DIAG",         "FORCE_LISTEN_ONLY", "CLEAR_OVERRUN"};
    // Fault names a hack button may carry.
    const std::set<std::string> faults = {"corrupt_crc", "add_one_byte",    "add_two_bytes", "miss_one_byte",
                                          "bad_parity",  "serial_overflow", "bad_baudrate"};
    const std::set<std::string> sub_areas = {"DIAG_COUNTERS", "DIAG_COMMANDS", "CLIENT_COUNTERS", "HACKS"};

    std::set<std::string> modules;
    // At least two configurations must exist, so the loop cannot pass on an empty set.
    ASSERT_GE(configs::all_configurations().size(), 2u);
    for (const Configuration* c : configs::all_configurations()) {
        SCOPED_TRACE(c->module);
        // insert returns false for a second module of the same name, so module names are unique.
        EXPECT_TRUE(modules.insert(c->module).second);
        // Looking a configuration up by its module name must give back the same object.
        EXPECT_EQ(&configs::configuration(c->module), c);
        EXPECT_NO_THROW(configs::select_device(*c));
        EXPECT_TRUE(c->RELEASE == "customer" || c->RELEASE == "factory");
        for (const char* required : {"SETTING_AREA", "SUPERV_AREA", "FLAGS_AREA", "COMMANDS"})
            EXPECT_NO_THROW(configs::area(*c, required)) << required;
        // A factory area is present exactly when the configuration has a factory register list.
        EXPECT_EQ(configs::find_item(c->area_list, "FACTORY_AREA") != nullptr, c->factory_reg_list.has_value());
        // Diagnostics sub-areas, when present, must be among the four known ones.
        if (const item* diag = configs::find_item(c->area_list, "DIAG_AREA")) {
            for (const auto& sub : diag->list) EXPECT_TRUE(sub_areas.contains(sub.name)) << sub.name;
        }
        // Both the top menu and the diagnostics commands are checked against the action set.
        for (const auto* list : {&c->top_menu_list, &c->diag_cmd_list}) {
            for (const auto& entry : *list) EXPECT_TRUE(actions.contains(entry.name)) << entry.name;
        }
        // A menu lists a factory tool only where the build carries it; the
        // tools are added to the menus as they are built.
        const std::pair<const char*, const char*> factory_tools[] = {{"ACCESS", "access_view"},
                                                                     {"SEQUENCIES", "seq_view"},
                                                                     {"LOADER", "loader_widget"},
                                                                     {"NVM_VIEW", "nvm_widget"}};
        for (const auto& [tool_action, module] : factory_tools) {
            if (configs::find_item(c->top_menu_list, tool_action)) {
                EXPECT_TRUE(configs::has_tool(*c, module)) << tool_action;
            }
        }
        for (const auto& button : c->modbus_hack_button_list) {
            // A button without a hack is accepted; one with a hack must name a known fault.
            EXPECT_TRUE(!button.hack || faults.contains(*button.hack)) << button.label;
        }
    }
    // An unknown module name is a KeyError, not a default.
    EXPECT_THROW(configs::configuration("no_such_config"), core::KeyError);
}
