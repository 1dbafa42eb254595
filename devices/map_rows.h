// Row tables a device map is written in, and the builders that turn them
// into RegisterDef records. Every kind's map file holds only its rows.
#pragma once
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devices/modbus_objects.h"

namespace devices {

// One register: settings (rw) and supervision (ro) in map order.
struct RegRow {
    const char* name;
    int address;
    const char* type;
    const char* size;
    const char* label;
    const char* unit;
    const char* format;
};

// One field of a register's parts. `dict` and `list` give tables that live
// as long as the program (value tables, the years list). Rows hold only
// constants, so that a map can be built during static initialisation.
struct PartRow {
    const char* reg;
    const char* label;
    int position;
    int nb_bits;
    const char* format;
    const char* unit;
    std::optional<std::pair<int, int>> range;
    const ValueDict& (*dict)() = nullptr;
    const std::vector<int>& (*list)() = nullptr;
};

// One flag of a bitfield register.
struct FlagBitRow {
    const char* reg;
    int position;
    const char* label;
    const char* color;
};

// One device command: a coil written ON or OFF, or the factory key for UNLOCK.
struct CmdRow {
    const char* name;
    const char* label;
    int address;
    const char* state;
    std::optional<double> timeout = std::nullopt;  // none: the link's default
    const char* access = "MANAGED";
};

// A diagnostic counter, read with Modbus function 8.
struct DiagRow {
    const char* name;
    int subfunction;
    const char* label;
};

// The texts of a "soft_id_rev" register, by identity number.
struct ListRow {
    const char* reg;
    const char* texts[4];  // the unused ones null
};

// The value -> text table of a "dict" register.
struct DictRow {
    const char* reg;
    const std::map<std::uint64_t, std::string>& (*dict)();
};

struct MapRows {
    std::span<const RegRow> registers;
    std::span<const PartRow> parts;
    std::span<const FlagBitRow> bits;
    std::span<const ListRow> lists;
    std::span<const DictRow> dicts;
};

// Settings and supervision in row order, then the standard diagnostic counters.
std::vector<RegisterDef> build_registers(const MapRows& rows);

// A kind's command list from its pieces, in the order given.
std::vector<Cmd> command_list(std::initializer_list<std::span<const CmdRow>> pieces);

// A kind's flag bits from shared and own pieces. Only the order of one
// register's bits matters, so a register's pieces come in bit order.
std::vector<FlagBitRow> flag_bits(std::initializer_list<std::span<const FlagBitRow>> pieces);

// The eight counters of Modbus function 8, sub-functions 11 to 18.
std::span<const DiagRow> standard_diag_rows();

// The years 2000 to 2099, as DATE_CODE offers them.
const std::vector<int>& years_2000_2099();

// "0" to "15" for 0 to 15, then `last` for 16 (energy level choices).
ValueDict levels_then(const std::string& last);

// Row tables are made of constants only; the value tables they name are
// built on first use.

}  // namespace devices
