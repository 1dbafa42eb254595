/*
 * Moves tables between a device and JSON files, driven by a TableShape. Reads and writes go block
 * by block from the shape's base register. A failed block is reported as the shape says and marked
 * in blocks_ok, and the other blocks go on. Writes and saving wrap their commands in UNLOCK and a
 * closing LOCK through lock_after. Import checks the file name, loads the file and checks its fit,
 * then looks up each table position by member name. Export writes the object and then warns about
 * a name the loaders would skip.
 */
#include "procedures/table_transfer.h"
#include "procedures/device_check.h"

#include "procedures/file_names.h"

#include <iostream>

#include "configs/dict_auth.h"
#include "configs/file_kinds.h"
#include "configs/json_file.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "procedures/file_fit.h"
#include "procedures/file_names.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/modbus.h"

namespace procedures {

namespace {

// One failed block as the shape reports it.
void report_block(const TableShape& shape, const std::string& what, const char* exc) {
    const std::string line = what + ": " + exc;
    if (shape.failures_to_stdout) {
        std::cout << line << std::endl;
        return;
    }
    // The same line is logged block_size times, for example 36 times for a failed current-table
    // block.
    for (int i = 0; i < shape.block_size; ++i) logging::error(line);
}

// LOCK after an UNLOCK was tried; its failure outranks an earlier one. A
// port that has closed (the device went away) has nothing to lock.
void lock_after(devices::Device& device, Outcome& outcome) {
    // A missing or closed link skips LOCK, and the outcome is left as it was.
    if (!device.modbus_link || !device.modbus_link->is_open()) return;
    try {
        device.execute_cmd("LOCK");
    } catch (...) {
        outcome = Outcome::failure_from_current(false);
    }
}

}  // namespace

TableTransfer read_table(devices::Device& device, const TableShape& shape) {
    TableTransfer t;
    // The values are zero-filled first, so a failed block leaves zeros where its words would be.
    t.values.assign(static_cast<std::size_t>(shape.size()), 0);
    // For the ftime shape, first runs 0, 64, ..., 448: eight requests.
    for (int first = 0; first < shape.size(); first += shape.block_size) {
        try {
            const std::vector<std::uint16_t> words =
                device.read_registers(shape.base(device) + first, shape.block_size);
            std::copy(words.begin(), words.end(), t.values.begin() + first);
            t.blocks_ok.push_back(true);
        } catch (const core::IoError& e) {
            report_block(shape, shape.read_failure, e.what());
            // Only the first failure is kept; once outcome holds a failure, later blocks leave it
            // unchanged.
            if (t.outcome) t.outcome = Outcome::failure_from_current(true);
            t.blocks_ok.push_back(false);
        }
    }
    return t;
}

TableTransfer write_table(devices::Device& device, const TableShape& shape, const std::vector<std::uint16_t>& values) {
    TableTransfer t;
    // Returns before any UNLOCK, so on a length mismatch no LOCK is sent either.
    if (values.size() != static_cast<std::size_t>(shape.size())) {
        t.outcome = Outcome::failure(nullptr, "table length error", false);
        return t;
    }
    try {
        // After a port error (closed, or the device went away) no later block can go.
        bool port_gone = false;
        for (int first = 0; first < shape.size(); first += shape.block_size) {
            // Skipped blocks still get a false entry, so blocks_ok keeps one entry per block.
            if (port_gone) {
                t.blocks_ok.push_back(false);
                continue;
            }
            const std::vector<std::uint16_t> block(values.begin() + first, values.begin() + first + shape.block_size);
            try {
                // UNLOCK is sent again before every block, not once for the whole table.
                device.execute_cmd("UNLOCK", device.f_key);
                device.write_registers(shape.base(device) + first, block);
                t.blocks_ok.push_back(true);
            } catch (const core::IoError& e) {
                report_block(shape, shape.write_failure, e.what());
                if (t.outcome) t.outcome = Outcome::failure_from_current(true);
                t.blocks_ok.push_back(false);
                // Only a serial port error stops the later blocks; any other IoError lets them be
                // tried.
                port_gone = dynamic_cast<const trov_modbus::SerialPortError*>(&e) != nullptr;
            }
        }
    } catch (...) {
        // An exception other than IoError ends the loop at once. It replaces any earlier outcome,
        // and blocks after it get no blocks_ok entry.
        t.outcome = Outcome::failure_from_current(false);
    }
    // Runs after success and failure alike, and may overwrite the outcome with a LOCK failure.
    lock_after(device, t.outcome);
    return t;
}

Outcome save_tables(devices::Device& device) {
    Outcome outcome;
    try {
        device.execute_cmd("UNLOCK", device.f_key);
        device.execute_cmd("SAVE_TABLES");
    } catch (const core::IoError& e) {
        std::cout << "Save tables command failed: " << e.what() << std::endl;
        // Only an IoError is printed; any other exception becomes a failure without output.
        outcome = Outcome::failure_from_current(true);
    } catch (...) {
        outcome = Outcome::failure_from_current(false);
    }
    lock_after(device, outcome);
    return outcome;
}

TableImport import_table(const std::string& path, const TableShape& shape, const devices::DeviceKind& kind) {
    logging::debug("Trying to load " + path + " as " + shape.name + " file");
    TableImport result;
    configs::Json object;
    try {
        // The name is checked before the file is read, so a misnamed file is refused without being
        // opened.
        configs::check_file_name(path, shape.file_kind);
        object = configs::load_json_file(path);
        require_fit(object, shape.file_kind, kind, path);
    } catch (const std::exception& e) {
        logging::error(std::string("Error while loading Json file: ") + e.what());
        result.outcome = Outcome::failure_from_current(true);
        return result;
    }
    logging::debug("Json file successfully loaded");
    for (int p = 0; p < shape.size(); ++p) {
        const auto member = object.find(shape.member_at(p));
        // Only whole-number members are taken, kept as long long without range checks; floats,
        // strings and missing members become none.
        if (member != object.end() && member->is_number_integer()) result.values.emplace_back(member->get<long long>());
        else result.values.emplace_back(std::nullopt);
    }
    return result;
}

configs::Json table_json(const TableShape& shape, const std::vector<std::uint16_t>& values) {
    configs::Json object = configs::Json::object();
    // values.at throws std::out_of_range when values holds fewer than shape.size() words.
    for (int p = 0; p < shape.size(); ++p) object[shape.member_at(p)] = values.at(static_cast<std::size_t>(p));
    return object;
}

Outcome export_table(const std::string& path, const TableShape& shape, const std::vector<std::uint16_t>& values) {
    try {
        configs::write_json_file(path, table_json(shape, values));
    } catch (const std::exception& e) {
        logging::error(std::string("Error while saving Json file: ") + e.what());
        return Outcome::failure_from_current(true);
    }
    // The warning comes only after the file has been written.
    warn_unless_loadable(path, shape.file_kind);
    return {};
}

}  // namespace procedures
