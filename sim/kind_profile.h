// What a simulated device kind is beyond its map: factory defaults, the
// rights a customer device grants, its identity, its memory regions and
// processors, and which model runs it. Adding a kind is mostly a matter of
// one more profile.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_kind.h"
#include "sim/counter_areas.h"
#include "sim/device.h"
#include "sim/nonvolatile.h"

namespace sim {

class SimulatedDevice;
struct ModelConfig;
struct KindProfile;

// A block of holding registers the device keeps as a table (saved by SAVE_TABLES).
struct TableRegion {
    std::string name;  // "current", "ftime", "energy"
    int base = 0;
    int size = 0;
};

// The register a bootloader takes HEX records on, and for which processor.
struct RecordRegister {
    Processor processor = Processor::bt;
    int address = 61440;
};

using ModelFactory = std::unique_ptr<SimulatedDevice> (*)(const KindProfile&, const ModelConfig&,
                                                          std::optional<NonVolatile>);

struct KindProfile {
    std::string kind;  // the kind's id: name on the command line and in state files
    std::string display_name;
    const devices::DeviceKind* map = nullptr;  // the kind; its id keys the registry
    ModelFactory make = nullptr;

    // Factory settings by register name; unnamed settings are 0.
    std::vector<std::pair<std::string, std::uint16_t>> default_settings;
    // Setting and command names a locked device lets through.
    std::vector<std::string> default_rights;
    std::vector<TableRegion> tables;
    // Factory content of each table (missing: zeros).
    std::map<std::string, std::vector<std::uint16_t>> factory_tables;

    int settings_words = 128;
    std::vector<RecordRegister> record_registers = {{Processor::bt, 61440}};
    // Commands a bootloader takes besides the common ones.
    std::vector<std::string> bootloader_commands;
    std::uint16_t app_sw_id = 0;
    std::uint16_t boot_sw_id = 0;
    std::uint16_t cpu_id = 0;
    IdentityObjects identity;  // application's identification objects
    std::string server_id;
    std::string boot_server_id;
    // Counter backups found in a device fresh from the factory.
    std::vector<CounterRecord> factory_history;

    // The second processor's identities (two-processor kinds).
    std::uint16_t ht_app_sw_id = 0;
    std::uint16_t ht_boot_sw_id = 0;

    const TableRegion* table(const std::string& name) const;
    std::vector<Processor> processors() const;
};

const KindProfile& zedad_profile();
const KindProfile& rize2_profile();
const KindProfile& rize1_profile();
const KindProfile& morvane_profile();
// The profile of a kind id ("zedad", "rize2", "rize1", "morvane", or one
// added); an unknown id is a core::ValueError.
const KindProfile& profile_of(const std::string& kind);
// Every kind id with a profile, in the order usage texts list them.
std::vector<std::string> kind_names();
// Adds the profile of a kind defined outside the program (a test's): `map`
// and `make` are needed; `kind` (and, when empty, `display_name`) are taken
// from the map. A kind that has a profile already is a core::ValueError.
const KindProfile& add_profile(KindProfile profile);

}  // namespace sim
