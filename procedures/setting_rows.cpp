#include "procedures/setting_rows.h"
#include "procedures/device_check.h"

#include <algorithm>

#include "core/errors.h"
#include "logging/logging.h"

namespace procedures {

namespace {

Outcome logged_failure(const std::string& prefix) {
    Outcome failed = Outcome::failure_from_current(true);
    logging::error(prefix + failed.message());
    return failed;
}

}  // namespace

RowReading read_row(const devices::Device& device, const devices::Register& reg) {
    RowReading reading;
    try {
        reading.value = reg.read(device.modbus_addr());
    } catch (const core::IoError&) {
        reading.outcome = logged_failure("Modbus read registers fail: ");
    }
    return reading;
}

Outcome write_row(const devices::Device& device, const devices::Register& reg, long value) {
    if (Outcome refused = allow(device, DeviceUse::write); !refused) return refused;
    try {
        reg.write(device.modbus_addr(), value);
    } catch (const core::IoError&) {
        return logged_failure("Modbus write registers fail: ");
    } catch (const core::ValueError&) {
        return logged_failure("Modbus write registers fail: ");
    }
    return {};
}

RowsReading read_rows(devices::Device& device, const std::vector<devices::Register*>& rows) {
    RowsReading reading;
    if (rows.empty()) return reading;
    long lo = rows.front()->address, hi = lo;
    for (const devices::Register* r : rows) {
        lo = std::min<long>(lo, r->address);
        hi = std::max<long>(hi, r->address);
    }
    std::vector<std::uint16_t> block;
    try {
        block = device.read_registers(lo, hi - lo + 1);
    } catch (const core::IoError&) {
        reading.outcome = logged_failure("Modbus read registers failed: ");
        return reading;
    }
    for (const devices::Register* r : rows)
        reading.values.push_back(block.at(static_cast<std::size_t>(r->address - lo)));
    return reading;
}

RowsWriting write_rows(devices::Device& device, const std::vector<devices::Register*>& rows,
                       const std::vector<long>& values) {
    RowsWriting writing;
    writing.outcome = allow(device, DeviceUse::write);
    if (!writing.outcome) return writing;
    if (values.size() != rows.size()) {
        writing.outcome = Outcome::failure(nullptr, "One value per row is needed", false);
        return writing;
    }
    // Refuse the whole set before sending anything rather than stop half-way
    // at a row that was never read.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (values[i] >= 0 && values[i] <= 65535) continue;
        const std::string message = "Modbus write registers failed: " + rows[i]->name + " has no value to write (" +
                                    std::to_string(values[i]) + "); read it first";
        logging::error(message);
        writing.outcome = Outcome::failure(nullptr, message, true);
        writing.refused = i;
        return writing;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            device.write_register(rows[i]->address, values[i]);
        } catch (const core::IoError&) {
            writing.outcome = logged_failure("Modbus write registers failed: ");
            return writing;
        }
        ++writing.written;
    }
    return writing;
}

}  // namespace procedures
