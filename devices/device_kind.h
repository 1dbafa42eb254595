// A device kind as data, and the one place that says what a kind is: its
// id and name, its map, commands, flag table and memory layout, its driver,
// its processors and firmware rules, its tables and the table rights its
// access rights files name, the identity registers and status flags the
// program watches, the values a healthy device shows, the configuration
// constants that name it and the tool windows that serve it. A driver class
// adds only the operations that are the kind's own. Every kind is checked
// (check_kind) when the program first lists the kinds.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/modbus_objects.h"

namespace trov_modbus {
class Modbus;
}

namespace devices {

class Device;

// Places of the device's memory areas and of the access-rights bitmap.
struct Layout {
    int access_size = 16;  // words of the access-rights bitmap
    int reg_access_size = 8;
    int cmd_access_size = 4;
    int cmd_access_flags_offset = 128;  // bit of the right of coil 0
    int miscelaneous_access_flags_offset = 192;
    int ftime_access_flag_offset = 192;  // flash-time table (current table on the Ze-DAD)
    int energy_access_flag_offset = 193;
    int ro_reg_base_addr = 256;  // first supervision word (STATUS)
    int access_base_addr = 512;
    int ftime_base_addr = 1024;
    int ftime_size = 512;
    int current_base_addr = 1024;  // Ze-DAD current table
    int current_size = 36;
    int energy_base_addr = 2048;
    int energy_size = 64;
    int nvm_counters_base_addr = 4096;
};

// Where a status flag lives: word index from ro_reg_base_addr, bit number.
struct FlagPos {
    int word = 0;
    int bit = 0;
    bool operator==(const FlagPos&) const = default;
};
using FlagsDict = std::vector<std::pair<std::string, FlagPos>>;

// How the kind's firmware is loaded.
struct FirmwareTraits {
    std::string running_text;  // followed by the identity text after entering the bootloader
    std::string not_in_bootloader_text;
    int retry_log_level = 0;            // of "Modbus error ... on line ... try ..."
    bool final_error_has_text = false;  // after five failed tries: the last error's text, or none
    // The second processor's record register; none: one processor.
    std::optional<int> ht_record_register;
    // Firmware files of the processor on the bus: base names must contain
    // this; empty: any name.
    std::string name_pattern;
    // Whether programming goes at high speed unless asked otherwise.
    bool high_speed_default = false;
};
// The texts of a kind whose only processor is on the bus, and of a kind
// whose processor on the bus (BT) relays records to a second one (HT).
FirmwareTraits one_processor_firmware();
FirmwareTraits two_processor_firmware();

// The tables a device keeps beside its settings and access rights.
enum class Table { current, ftime, energy };

// How its settings loader finds and offers files: in the chosen folder
// alone, with the identity options in "trovik" builds; or in the folder and
// every folder below it, with the identity options in factory builds.
enum class SettingsFolder { one_folder, folder_tree };

// Values a healthy device of the kind shows in these registers; the main
// window colours any other value as unexpected.
struct ExpectedValues {
    std::vector<std::string> registers;
    std::vector<std::uint64_t> accepted;
};

// A driver of the kind, on `link`, at `modbus_addr`, holding the factory key.
using DriverMaker =
    std::function<std::unique_ptr<Device>(trov_modbus::Modbus* link, int modbus_addr, std::optional<long> f_key)>;

struct DeviceKind {
    std::string id;    // one word: "zedad", "rize2", ... (command lines, state files, configurations)
    std::string name;  // as the user reads it: "Ze-DAD", "Ri-ZE 2.x", ...
    Layout layout;
    std::vector<RegisterDef> registers;  // map order
    std::vector<Cmd> commands;           // map order
    FlagsDict flags;                     // table order
    DriverMaker make_driver;

    // The software id of the processor on the bus: its application's, or
    // its bootloader's while that runs (whose text then holds "Boot").
    std::string sw_id_register;
    // Names in `flags` of the STATUS flags the program acts on.
    std::string bootloader_flag;
    std::string factory_access_flag;

    FirmwareTraits firmware;
    bool two_processors() const { return firmware.ht_record_register.has_value(); }

    // Its tables, in the order a "Write all" writes them and its access
    // rights file names their rights.
    std::vector<Table> tables;
    // The table rights its access rights file names, in file order, where
    // they are not those of its tables (empty: its tables'). The Morvane's
    // files also name the flash-time table's right, without that table.
    std::vector<Table> table_rights;
    SettingsFolder settings_folder = SettingsFolder::folder_tree;
    // The highest energy, in joules, a flash of the kind's devices carries:
    // an energy table asking for more was made for a kind whose energies
    // count in a smaller unit. Zero on a kind without an energy table.
    int max_flash_energy = 0;

    // Kind-dependent expected values (identity, revisions, supply limits).
    std::vector<ExpectedValues> expected_values;

    // The build configuration constants that name the kind: DEVICE, and
    // SW_REV where one DEVICE names several kinds (none: SW_REV is not read).
    std::string config_device;
    std::optional<std::string> config_sw_rev;

    // Module names of the tool windows that serve it in every build, and
    // those a factory build adds.
    std::vector<std::string> tools;
    std::vector<std::string> factory_tools;

    // The place of one of `flags`; none when the kind has no flag of that name.
    std::optional<FlagPos> flag_position(const std::string& flag) const;
    const RegisterDef* register_def(const std::string& name) const;  // null if none
    // The setting (read-write) register at `address`; null where the kind has
    // none, and where its devices refuse to read or write.
    const RegisterDef* setting_at(int address) const;
};

// Everything a kind must say and does not, or says wrongly (a flag, an
// identity or expected-value register its map lacks, a table without a
// place, one of the registers every settings loader reads and writes:
// SERIAL, DATE_CODE, MODBUS ADD PRESET, MODBUS_ADDRESS): a core::ValueError
// naming the kind and each fault.
void check_kind(const DeviceKind& kind);

}  // namespace devices
