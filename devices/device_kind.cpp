// The kind record's shared pieces and the check every kind passes.
#include "devices/device_kind.h"

#include <algorithm>

#include "core/errors.h"
#include "devices/device.h"
#include "logging/logging.h"

namespace devices {

// Leaves ht_record_register at its FirmwareTraits default; only the two-processor traits below set
// it.
FirmwareTraits one_processor_firmware() {
    FirmwareTraits traits;
    traits.running_text = "Device is running: ";
    traits.not_in_bootloader_text = "Device does not turn to bootloader";
    traits.retry_log_level = logging::ERROR;
    return traits;
}

// Same log level as the one-processor traits, with texts naming BT and with ht_record_register set
// to HT_HEX_LINE_ADDR.
FirmwareTraits two_processor_firmware() {
    FirmwareTraits traits;
    traits.running_text = "BT is running: ";
    traits.not_in_bootloader_text = "BT does not turn to bootloader";
    traits.retry_log_level = logging::ERROR;
    traits.ht_record_register = HT_HEX_LINE_ADDR;
    return traits;
}

// Returns the first entry of that name in table order, or none when absent.
std::optional<FlagPos> DeviceKind::flag_position(const std::string& flag) const {
    for (const auto& [name, pos] : flags)
        if (name == flag) return pos;
    return std::nullopt;
}

const RegisterDef* DeviceKind::register_def(const std::string& name) const {
    const auto it =
        std::find_if(registers.begin(), registers.end(), [&](const RegisterDef& r) { return r.name == name; });
    return it == registers.end() ? nullptr : &*it;
}

// Only rw records match, so a diag counter sharing the address is never returned.
const RegisterDef* DeviceKind::setting_at(int address) const {
    const auto it = std::find_if(registers.begin(), registers.end(),
                                 [&](const RegisterDef& r) { return r.type == "rw" && r.address == address; });
    return it == registers.end() ? nullptr : &*it;
}

namespace {

int table_size(const Layout& layout, Table table) {
    switch (table) {
        case Table::current: return layout.current_size;
        case Table::ftime: return layout.ftime_size;
        case Table::energy: return layout.energy_size;
    }
    // Reached only for a value outside the three enumerators; check_kind then counts that table as
    // having no place.
    return 0;
}

}  // namespace

// Collects every fault instead of stopping at the first, then throws one ValueError naming them
// all. For example, a kind with an empty name and no commands, all else present, is reported as
// lacking "a name; commands; an UNLOCK command".
void check_kind(const DeviceKind& kind) {
    std::vector<std::string> faults;
    const auto need = [&](bool ok, const std::string& fault) {
        if (!ok) faults.push_back(fault);
    };
    // The id must be non-empty and hold no space or slash.
    need(!kind.id.empty() && kind.id.find_first_of(" /") == std::string::npos, "an id of one word");
    need(!kind.name.empty(), "a name");
    need(!kind.registers.empty(), "registers");
    need(!kind.commands.empty(), "commands");
    need(static_cast<bool>(kind.make_driver), "a driver maker");
    need(!kind.config_device.empty(), "the DEVICE name of its configurations");
    need(!kind.firmware.running_text.empty() && !kind.firmware.not_in_bootloader_text.empty(), "its firmware texts");
    // The identity a settings loader writes back, and the address it keeps.
    for (const char* reg : {"SERIAL", "DATE_CODE", "MODBUS ADD PRESET", "MODBUS_ADDRESS"})
        need(kind.register_def(reg) != nullptr, std::string("register ") + reg + " in its map");
    need(kind.register_def(kind.sw_id_register) != nullptr,
         "a software id register of its map (\"" + kind.sw_id_register + "\")");
    // Both the bootloader flag and the factory-access flag must be in the flag table.
    for (const std::string* flag : {&kind.bootloader_flag, &kind.factory_access_flag})
        need(kind.flag_position(*flag).has_value(), "a flag of its flag table (\"" + *flag + "\")");
    // Every expected-value rule needs at least one accepted value and may name only registers of
    // the map.
    for (const ExpectedValues& rule : kind.expected_values) {
        need(!rule.accepted.empty(), "accepted values for each expected-value rule");
        for (const std::string& reg : rule.registers)
            need(kind.register_def(reg) != nullptr, "register " + reg + " of an expected-value rule in its map");
    }
    // Each listed table needs a positive size in the kind's layout.
    for (const Table table : kind.tables) need(table_size(kind.layout, table) > 0, "a place for each of its tables");
    // What its energy table's energies can be: in the unit of its measured
    // flash energy, up to its highest.
    if (std::find(kind.tables.begin(), kind.tables.end(), Table::energy) != kind.tables.end()) {
        const RegisterDef* energy = kind.register_def("FLASH_ENERGY");
        need(energy && energy->unit == "J", "a FLASH_ENERGY register in joules, the unit of its energy table");
        need(kind.max_flash_energy > 0, "its highest flash energy (max_flash_energy)");
    }
    need(!kind.commands.empty() &&
             std::any_of(kind.commands.begin(), kind.commands.end(), [](const Cmd& c) { return c.name == "UNLOCK"; }),
         "an UNLOCK command");
    if (faults.empty()) return;
    std::string text;
    // The first fault gets no separator, and each later one is preceded by "; ".
    for (const std::string& f : faults) text += (text.empty() ? "" : "; ") + f;
    throw core::ValueError("Device kind \"" + kind.id + "\" lacks " + text);
}

}  // namespace devices
