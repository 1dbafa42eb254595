// The table editors' procedures: read a table from the device, write it
// back, make the device save its tables, import a signed table file and
// export an unsigned one. Every write is closed by LOCK, whatever happened.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configs/json_text.h"
#include "devices/device.h"
#include "procedures/outcome.h"
#include "procedures/table_shapes.h"

namespace procedures {

// Outcome of a transfer block by block: failed blocks are reported as the
// shape says and the other blocks go on.
struct TableTransfer {
    Outcome outcome;                    // the first failure, or the final LOCK's
    std::vector<bool> blocks_ok;        // one per block of shape.block_size words
    std::vector<std::uint16_t> values;  // read: the table (failed blocks left 0)
};

// Reads block by block from the shape's base address.
TableTransfer read_table(devices::Device& device, const TableShape& shape);

// For each block: UNLOCK with the driver's key, then the block's write; LOCK
// once at the end. `values` must hold shape.size() words (else nothing is
// sent). A failing LOCK is an unreported failure.
TableTransfer write_table(devices::Device& device, const TableShape& shape, const std::vector<std::uint16_t>& values);

// UNLOCK, SAVE_TABLES, then LOCK. A failure prints "Save tables command
// failed: {exc}" on the standard output; LOCK is sent all the same, so the
// device is never left open.
Outcome save_tables(devices::Device& device);

struct TableImport {
    // A refused file (name without the kind's pattern, unreadable, bad
    // checksum, made for another device kind: file_fit.h) is logged
    // "Error while loading Json file: {exc}".
    Outcome outcome;
    // Per table position: the file's whole number, or none where the
    // member is missing or not a whole number.
    std::vector<std::optional<long long>> values;
};
TableImport import_table(const std::string& path, const TableShape& shape, const devices::DeviceKind& kind);

// The table as an unsigned file object, members in table order.
configs::Json table_json(const TableShape& shape, const std::vector<std::uint16_t>& values);
// Writes table_json in the editors' layout; a failure is logged "Error
// while saving Json file: {exc}". A name without the table's pattern is
// saved all the same, with a warning that the loaders will pass it over.
Outcome export_table(const std::string& path, const TableShape& shape, const std::vector<std::uint16_t>& values);

}  // namespace procedures
