// A build configuration: the device kind a build drives, its release, and
// what the main window shows in which arrangement. Fixed at build time;
// nothing of it changes at run time.
#pragma once
#include "configs/item.h"

#include <optional>
#include <string>
#include <vector>

namespace configs {

// A button of the fault-injection sub-area; no hack is a plain echo test.
struct hack_button {
    std::string label;
    std::optional<std::string> hack;
};

struct Configuration {
    std::string module;  // the configuration's own name, e.g. "zedad_customer_config"
    std::string kind;    // the id of its device kind (devices::DeviceKind::id), e.g. "zedad"

    std::string title;
    int LOG_HEIGHT = 6;
    std::string RELEASE;  // "customer" or "factory"
    // The kind's own names for it (its record's config_device and
    // config_sw_rev); start-up refuses a configuration where they differ.
    std::string DEVICE;                 // "Ze-DAD", "Ri-ZE" or "Morvane"
    std::optional<std::string> SW_REV;  // "1.x" or "2.x", read for "Ri-ZE" only

    // Registers of their own "Factory registers" frame; none: no such frame.
    std::optional<std::vector<std::string>> factory_reg_list;
    std::vector<std::string> setting_reg_list;
    std::vector<std::string> supervision_reg_list;
    std::vector<std::string> diag_reg_list;

    std::vector<item> flags_groups;  // name = bitfield register, list = labels shown
    std::vector<item> top_menu_list;
    std::vector<item> diag_cmd_list;
    std::vector<item> cmd_area_list;  // list = command items of each group
    std::vector<item> basic_cmd_list;
    std::vector<item> factory_cmd_list;
    std::vector<item> hacks_cmd_list;
    std::vector<hack_button> modbus_hack_button_list;
    std::vector<item> area_list;
    std::vector<item> diag_area_list;
};

}  // namespace configs
