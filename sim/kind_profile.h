// What a simulated device kind is beyond its map: factory defaults, the
// rights a customer device grants, its identity and its memory layout.
// Adding a kind is mostly a matter of one more profile.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_kind.h"
#include "sim/counter_areas.h"
#include "sim/device.h"

namespace sim {

struct KindProfile {
    std::string kind;  // name on the command line and in state files
    std::string display_name;
    const devices::DeviceKind* map = nullptr;

    // Factory settings by register name; unnamed settings are 0.
    std::vector<std::pair<std::string, std::uint16_t>> default_settings;
    // Setting and command names a locked device lets through.
    std::vector<std::string> default_rights;

    int settings_words = 128;
    int record_register = 61440;  // bootloader's HEX record register
    std::uint16_t app_sw_id = 0;
    std::uint16_t boot_sw_id = 0;
    std::uint16_t cpu_id = 0;
    IdentityObjects identity;     // application's identification objects
    std::string server_id;
    std::string boot_server_id;
    // Counter backups found in a device fresh from the factory.
    std::vector<CounterRecord> factory_history;
};

const KindProfile& zedad_profile();
// The profile of a kind name ("zedad"); an unknown name is a core::ValueError.
const KindProfile& profile_of(const std::string& kind);

}  // namespace sim
