// The device's tables as data: where each one lives, how it travels and how
// its file names its words. The table editors and the settings loaders work
// from these shapes; a new table is a new shape, not new code.
#pragma once
#include <string>

#include "configs/file_kinds.h"
#include "devices/device_kind.h"

namespace procedures {

struct TableShape {
    std::string name;  // "current table": in log lines and messages
    configs::FileKind file_kind;
    int devices::Layout::*base_addr;  // first register, from the device's layout
    // Grid of the table: `rows` values per column; table position (register
    // offset, file member order) of a cell is rows * column + row.
    int rows = 0;
    int columns = 0;
    // Words per request.
    int block_size = 0;
    // File member of the cell in column `col`, row `row`.
    std::string (*member)(int col, int row) = nullptr;

    // How the editors report a failed block: false logs "{failure}: {exc}"
    // once per word of the block, true prints it once per block on the
    // standard output.
    bool failures_to_stdout = false;
    std::string read_failure;
    std::string write_failure;

    int size() const { return rows * columns; }
    int position(int col, int row) const { return rows * col + row; }
    long base(const devices::Layout& layout) const { return layout.*base_addr; }
    std::string member_at(int position) const { return member(position / rows, position % rows); }
};

// Ze-DAD: 12 current settings (columns) × current, highest frequency and
// longest flash time; members CURRENT_<j>, MAX_FREQUENCY_<j>, MAX_FTIME_<j>.
const TableShape& current_table_shape();
// 16 energy levels × energy, start, lowest and highest flash time; members
// ENERGY_<j>, START_FTIME_<j>, MIN_FTIME_<j>, MAX_FTIME_<j>.
const TableShape& energy_table_shape();
// 16 energy levels × 32 voltage levels in 8 blocks of 64; members "E{e} U{u}".
const TableShape& ftime_table_shape();
// The shape of one of a device's tables.
const TableShape& table_shape(devices::Table table);

}  // namespace procedures
