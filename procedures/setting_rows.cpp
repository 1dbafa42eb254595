/*
 * Reads and writes the main window's setting rows over the device's link, catching its
 * input/output errors and returning them as logged Outcome failures. Single rows go through the
 * register's own read and write; read_rows reads one span from the lowest to the highest row
 * address; read_every_row plans blocks of at most 125 words and reads a refused block again row by
 * row; write_rows checks every value before it sends any.
 */
#include "procedures/setting_rows.h"
#include "procedures/device_check.h"

#include <algorithm>

#include "core/errors.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"

namespace procedures {

namespace {

// Called only from catch handlers, so failure_from_current captures the exception that ended the
// read or write; its message is logged after the given prefix.
Outcome logged_failure(const std::string& prefix) {
    Outcome failed = Outcome::failure_from_current(true);
    logging::error(prefix + failed.message());
    return failed;
}

// The most words one read request carries.
constexpr long max_block_words = 125;

// Row indices grouped into blocks: ascending addresses, each block within
// max_block_words of its first address.
std::vector<std::vector<std::size_t>> plan_row_blocks(const std::vector<devices::Register*>& rows) {
    // Indices are sorted rather than rows, so each value lands at its caller's row position;
    // stable_sort keeps rows of equal address in their given order. Example: addresses 10, 50,
    // 134, 135 give one block 10..134 (134-10 = 124 < 125, so 125 words) and a new block at 135
    // (135-10 = 125).
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a]->address < rows[b]->address; });
    std::vector<std::vector<std::size_t>> blocks;
    for (std::size_t i : order) {
        if (blocks.empty() || rows[i]->address - rows[blocks.back().front()]->address >= max_block_words)
            blocks.emplace_back();
        blocks.back().push_back(i);
    }
    return blocks;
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
    // Without rows there is no address to read, so nothing is sent and the reading stays
    // successful and empty.
    if (rows.empty()) return reading;
    long lo = rows.front()->address, hi = lo;
    for (const devices::Register* r : rows) {
        lo = std::min<long>(lo, r->address);
        hi = std::max<long>(hi, r->address);
    }
    std::vector<std::uint16_t> block;
    try {
        // Example: rows at 100, 103, 101 read 4 words from 100 and take offsets 0, 3 and 1.
        block = device.read_registers(lo, hi - lo + 1);
    } catch (const core::IoError&) {
        reading.outcome = logged_failure("Modbus read registers failed: ");
        return reading;
    }
    for (const devices::Register* r : rows)
        reading.values.push_back(block.at(static_cast<std::size_t>(r->address - lo)));
    return reading;
}

EveryRowReading read_every_row(devices::Device& device, const std::vector<devices::Register*>& rows) {
    EveryRowReading reading;
    reading.values.resize(rows.size());
    reading.refused.resize(rows.size());
    try {
        for (const std::vector<std::size_t>& block : plan_row_blocks(rows)) {
            const long first = rows[block.front()]->address;
            // Words from the block's first to its last address, gaps included; rows of the same
            // address share one word.
            const long count = rows[block.back()]->address - first + 1;
            try {
                const std::vector<std::uint16_t> words = device.read_registers(first, count);
                for (std::size_t i : block)
                    reading.values[i] = words.at(static_cast<std::size_t>(rows[i]->address - first));
                continue;
            } catch (const trov_modbus::SlaveExceptionError&) {
                // One address of the block it does not give refuses the whole block.
            }
            // Each row of the refused block gets its own one-word request; a row the device
            // refuses again keeps no value and gets the refusal's text instead.
            for (std::size_t i : block) {
                try {
                    reading.values[i] = device.read_registers(rows[i]->address, 1).at(0);
                } catch (const trov_modbus::SlaveExceptionError& refusal) {
                    reading.refused[i] = refusal.what();
                }
            }
        }
    } catch (const core::IoError&) {
        // An input/output error, in a block or in a single read, ends the whole reading; values
        // already stored stay.
        reading.outcome = logged_failure("Modbus read registers failed: ");
    }
    return reading;
}

RowsWriting write_rows(devices::Device& device, const std::vector<devices::Register*>& rows,
                       const std::vector<long>& values) {
    RowsWriting writing;
    // Checked before values are indexed by row; this failure is not logged.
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
    // Writes go one register at a time, in row order; written counts each write that returned, so
    // after an error it tells how many completed before it.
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
