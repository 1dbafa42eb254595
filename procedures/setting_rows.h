// The main window's setting rows: one register read or written alone, all
// rows read in one request, all writable rows written in order.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

struct RowReading {
    // A failure is logged "Modbus read registers fail: {exc}".
    Outcome outcome;
    std::uint16_t value = 0;
};
// The register alone, through its driver's link (one request of quantity 1).
RowReading read_row(const devices::Device& device, const devices::Register& reg);

// One single-register write. A failure is logged "Modbus write registers
// fail: {exc}", also when the link refuses the value (a row never read holds -1).
Outcome write_row(const devices::Device& device, const devices::Register& reg, long value);

struct RowsReading {
    // A failure is logged "Modbus read registers failed: {exc}".
    Outcome outcome;
    std::vector<std::uint16_t> values;  // one per row; empty after a failure
};
// From the lowest to the highest row address in one request (rows are single words).
RowsReading read_rows(devices::Device& device, const std::vector<devices::Register*>& rows);

struct EveryRowReading {
    // A failure of the link or the port (a refusal is none) is logged
    // "Modbus read registers failed: {exc}"; the rows read before it keep
    // their values.
    Outcome outcome;
    std::vector<std::optional<std::uint16_t>> values;  // per row; none: not read
    std::vector<std::optional<std::string>> refused;   // per row: why the device refused to give it
};
// Every row, in as few requests as the addresses allow (neighbouring rows
// share one request of at most 125 words). A request the device refuses is
// tried again row by row, so that a register it does not give costs only its
// own value. Refusals are not logged: the caller says them.
EveryRowReading read_every_row(devices::Device& device, const std::vector<devices::Register*>& rows);

struct RowsWriting {
    Outcome outcome;
    std::size_t written = 0;             // rows written before the first failure
    std::optional<std::size_t> refused;  // the row whose value refused the whole set
};
// Writes values[i] to rows[i], in order. A value outside 0..65535 (a row
// never read) refuses the whole set before anything is sent: "Modbus write
// registers failed: {name} has no value to write ({value}); read it first".
// The first input/output error stops the writes and is logged once,
// "Modbus write registers failed: {exc}".
RowsWriting write_rows(devices::Device& device, const std::vector<devices::Register*>& rows,
                       const std::vector<long>& values);

}  // namespace procedures
