// A device kind as data: its map, commands, flag table, memory layout and
// the few points where its firmware loading differs from the others. A
// driver class adds only the operations that are the kind's own.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/modbus_objects.h"

namespace devices {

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

// How firmware loading differs between kinds.
struct FirmwareTraits {
    std::string identity_register;  // read after entering the bootloader
    std::string running_text;       // followed by the identity text
    std::string not_in_bootloader_text;
    int retry_log_level;                    // of "Modbus error ... on line ... try ..."
    bool final_error_has_text;              // after five failed tries: the last error's text, or none
    std::optional<int> ht_record_register;  // the second processor's record register, if any
};

enum class FirmwareKind { zedad, rize2, rize1, morvane };
// One row per kind, side by side in firmware_traits.cpp.
const FirmwareTraits& firmware_traits(FirmwareKind kind);

// The tables a device keeps beside its settings and access rights.
enum class Table { current, ftime, energy };

struct DeviceKind {
    std::string id;    // one word: "zedad", "rize2", ... (command lines, state files)
    std::string name;  // as the user reads it: "Ze-DAD", "Ri-ZE 2.x", ...
    Layout layout;
    std::vector<RegisterDef> registers;  // map order
    std::vector<Cmd> commands;           // map order
    FlagsDict flags;                     // table order
    FirmwareTraits firmware;
    // Its tables, in the order its access rights file names their rights.
    std::vector<Table> tables;
    // The table rights its access rights file names, in file order, where
    // they are not those of its tables (empty: its tables'). The Morvane's
    // files also name the flash-time table's right, without that table.
    std::vector<Table> table_rights;
    // The highest energy, in joules, a flash of the kind's devices carries:
    // an energy table asking for more was made for a kind whose energies
    // count in a smaller unit. Zero on a kind without an energy table.
    int max_flash_energy = 0;
};

}  // namespace devices
