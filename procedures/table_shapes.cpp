/*
 * Defines the three device tables as function-local statics, built once on first call. Each shape
 * holds its grid, block size, base-register member pointer and a function that names a cell's file
 * member. The current and energy tables name a cell by a per-row prefix plus the column number.
 * The ftime table writes "E{col} U{row}". table_shape maps a devices::Table to its shape.
 */
#include "procedures/table_shapes.h"

#include <array>

namespace procedures {

namespace {

template <std::size_t N>
std::string prefixed(const std::array<const char*, N>& prefixes, int col, int row) {
    // at() throws std::out_of_range for a row past the prefix array, so a shape's rows must not
    // exceed its prefix count. Column 5, row 1 of the current table gives "MAX_FREQUENCY_5".
    return prefixes.at(static_cast<std::size_t>(row)) + std::to_string(col);
}

constexpr std::array<const char*, 3> current_members = {"CURRENT_", "MAX_FREQUENCY_", "MAX_FTIME_"};
constexpr std::array<const char*, 4> energy_members = {"ENERGY_", "START_FTIME_", "MIN_FTIME_", "MAX_FTIME_"};

}  // namespace

const TableShape& current_table_shape() {
    // 3 × 12 = 36 words, equal to block_size, so the whole table goes in one request.
    static const TableShape shape{
        .name = "current table",
        .file_kind = configs::FileKind::CurrentTable,
        .base_addr = &devices::Layout::current_base_addr,
        .rows = 3,
        .columns = 12,
        .block_size = 36,
        .member = [](int col, int row) { return prefixed(current_members, col, row); },
        .failures_to_stdout = false,
        .read_failure = "Modbus read registers failed",
        .write_failure = "Modbus write registers failed",
    };
    return shape;
}

const TableShape& energy_table_shape() {
    // 4 × 16 = 64 words, one block of 64.
    static const TableShape shape{
        .name = "energy table",
        .file_kind = configs::FileKind::EnergyTable,
        .base_addr = &devices::Layout::energy_base_addr,
        .rows = 4,
        .columns = 16,
        .block_size = 64,
        .member = [](int col, int row) { return prefixed(energy_members, col, row); },
        .failures_to_stdout = false,
        .read_failure = "Modbus read registers failed",
        .write_failure = "Modbus write registers failed",
    };
    return shape;
}

const TableShape& ftime_table_shape() {
    // 32 × 16 = 512 words, sent as 8 blocks of 64. Unlike the other two shapes, this one prints
    // failures once per block on the standard output, and its messages end in "fail".
    static const TableShape shape{
        .name = "ftime table",
        .file_kind = configs::FileKind::FtimeTable,
        .base_addr = &devices::Layout::ftime_base_addr,
        .rows = 32,
        .columns = 16,
        .block_size = 64,
        .member = [](int col, int row) { return "E" + std::to_string(col) + " U" + std::to_string(row); },
        .failures_to_stdout = true,
        .read_failure = "Modbus read registers fail",
        .write_failure = "Modbus write registers fail",
    };
    return shape;
}

const TableShape& table_shape(devices::Table table) {
    switch (table) {
        case devices::Table::current: return current_table_shape();
        case devices::Table::ftime: return ftime_table_shape();
        case devices::Table::energy: return energy_table_shape();
    }
    // Reached only for a value outside the three enumerators; it falls back to the current table.
    return current_table_shape();
}

}  // namespace procedures
