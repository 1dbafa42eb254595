// The main window's setting rows: one register read or written alone, all
// rows read in one request, all writable rows written in order.
#pragma once
#include <cstdint>
#include <optional>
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
