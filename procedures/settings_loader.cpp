/*
 * Holds the files a loader has accepted, one JSON object per kind, and writes them into the device
 * between an unlock and a LOCK. Files come in through open_file or open_directory; the write
 * methods read them back through held, which throws when a kind is absent, so files must be opened
 * first. run_framed runs the steps of a single-file write or of a Write all, records in written_
 * what was sent and turns errors into the returned outcome; write_all then optionally verifies
 * written_ against the device and logs a summary.
 */
#include "procedures/settings_loader.h"
#include "procedures/device_check.h"

#include <cmath>

#include "core/errors.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/modbus.h"

namespace procedures {

SettingsLoader::SettingsLoader(devices::Device& device, const LoaderShape& shape) : device_(device), shape_(shape) {}

FileChoice SettingsLoader::open_file(configs::FileKind kind, const std::string& path) {
    FileChoice choice = check_settings_file(shape_.file(kind), device_.kind(), path);
    // A refused reopen drops the kind's earlier object too, so a failed replacement never leaves
    // the previous file to be written.
    if (choice.outcome) objects_[kind] = choice.object;
    else objects_.erase(kind);
    return choice;
}

FolderScan SettingsLoader::open_directory(const std::string& folder) {
    FolderScan scan = scan_folder(shape_, device_.kind(), folder);
    // Every held object is dropped first; later accepted copies of a kind overwrite earlier ones,
    // which matches the file FolderScan::shown picks.
    objects_.clear();
    // A refused copy leaves an accepted file of its kind in place.
    for (const FileChoice& c : scan.tried)
        if (c.outcome) objects_[c.kind] = c.object;
    folder_complete_ = scan.verdict == FolderVerdict::complete;
    return scan;
}

const configs::Json* SettingsLoader::object(configs::FileKind kind) const {
    const auto it = objects_.find(kind);
    return it == objects_.end() ? nullptr : &it->second;
}

bool SettingsLoader::write_all_ready() const {
    // Needs both a complete scan and every file of the shape held; a refused open_file after the
    // scan makes this false again.
    if (!folder_complete_) return false;
    for (const LoaderFile& f : shape_.files)
        if (!object(f.kind)) return false;
    return true;
}

const configs::Json& SettingsLoader::held(configs::FileKind kind) const {
    const configs::Json* o = object(kind);
    if (!o) throw core::KeyError("No " + shape_.file(kind).kind_text + " file loaded");
    return *o;
}

void SettingsLoader::unlock() {
    logging::debug("Unlock the device");
    // Each failed attempt costs RETRY_DELAY of the budget; no pause between
    // attempts, each already lasts one reply time-out.
    const int attempts = static_cast<int>(std::lround(TIMEOUT / RETRY_DELAY));
    // At least one attempt is made: when the ratio rounds to 0, the first failure already meets
    // attempt >= attempts. Example: a ratio of 4.6 gives 5 attempts.
    for (int attempt = 1;; ++attempt) {
        try {
            device_.execute_cmd("UNLOCK", device_.f_key);
            logging::debug("Device successfully unlocked");
            return;
        } catch (const trov_modbus::SerialPortError&) {
            throw;  // a closed or vanished port: no attempt can succeed
        } catch (const core::IoError&) {
            // Any input/output error other than the port's is retried until the attempts are
            // spent, then replaced by the time-out message.
            if (attempt >= attempts)
                throw core::IoError("Failed to Unlock the device within " + std::to_string(TIMEOUT) + "s");
        }
    }
}

WrittenIdentity SettingsLoader::write_settings(const IdentityRules& identity) {
    logging::debug("Browse the dictionnay to find missing keys");
    SettingsPlan plan = settings_plan(device_, held(configs::FileKind::Settings));
    // Absent or unusable members are logged but do not stop the write; their registers are simply
    // left out of the plan.
    for (const std::string& name : plan.missing) logging::error("Failed to load " + name + " from the dictionnary");

    logging::debug("Force settings according to loader's options");
    WrittenIdentity written;
    // Each identity field comes from the rules' callback when one is given, else from the device;
    // a failed read is rethrown with a message naming the field.
    if (identity.serial) {
        written.serial = identity.serial();
    } else {
        logging::debug("Read serial number");
        try {
            written.serial = static_cast<long>(device_.get_serial());
        } catch (const core::IoError&) {
            throw core::IoError("Failed to read the device serial number");
        }
    }
    if (identity.date_code) {
        written.date_code = identity.date_code();
    } else {
        logging::debug("Read date code");
        try {
            const auto [year, week] = device_.get_date();
            written.date_code = {year, week};
        } catch (const core::IoError&) {
            throw core::IoError("Failed to read the date code");
        }
    }
    if (identity.preset_address) {
        written.preset_address = identity.preset_address();
    } else {
        logging::debug("Read modbus address");
        try {
            written.preset_address = static_cast<long>(device_.get_modbus_address());
        } catch (const core::IoError&) {
            throw core::IoError("Failed to read the modbus preset address");
        }
    }

    logging::info("Serial number: " + std::to_string(written.serial));
    // The three identity values overwrite whatever the file gave for these registers.
    plan.values["SERIAL"] = written.serial;
    logging::info("Date code: W" + std::to_string(written.date_code.week) + " " +
                  std::to_string(written.date_code.year));
    plan.values["DATE_CODE"] = written.date_code.word();
    logging::info("Modbus preset address: " + std::to_string(written.preset_address));
    plan.values["MODBUS ADD PRESET"] = written.preset_address;

    device_.write_settings(plan.values);
    // Only registers of the read-write list are recorded, in map order, for the later
    // verification.
    for (const devices::Register* reg : device_.rw_list)
        if (const auto v = plan.values.find(reg->name); v != plan.values.end())
            written_.settings.push_back({reg->name, reg->address, v->second});
    logging::info("Write settings: Succedded");
    return written;
}

void SettingsLoader::write_access() {
    logging::debug("Load access parameters from json file");
    logging::debug("Browse the dictionnary to extract registers access data");
    const AccessPlan plan = access_plan(device_, shape_, held(configs::FileKind::Access));
    for (const std::string& problem : plan.problems) logging::error(problem);
    try {
        // The bitmap words are widened to long for the device call; a ValueError from it is
        // replaced by the table length message.
        device_.write_access(std::vector<long>(plan.bitmap.begin(), plan.bitmap.end()));
    } catch (const core::ValueError&) {
        throw core::ValueError("Access table length error");
    }
    written_.access = WrittenImage::Block{"access rights", device_.access_base_addr, plan.bitmap};
    logging::info("Write access table: Succedded");
}

void SettingsLoader::write_table(configs::FileKind kind) {
    const TableShape& table = *shape_.file(kind).table;
    const std::optional<std::vector<std::uint16_t>> values = table_plan(table, held(kind));
    // No block is written unless every member is usable; blocks of block_size then go from the
    // table's base, e.g. a table of 64 words with blocks of 16 writes at base+0, +16, +32 and +48.
    if (!values) throw core::KeyError("Failed to build table from json file");
    // Block by block from the table's base; the first failure stops the rest.
    for (int first = 0; first < table.size(); first += table.block_size)
        device_.write_registers(
            table.base(device_) + first,
            std::vector<std::uint16_t>(values->begin() + first, values->begin() + first + table.block_size));
    // Recorded only after every block succeeded, so a failed table leaves nothing to verify.
    written_.tables.push_back({table.name, table.base(device_), *values});
    logging::info("Write " + table.name + ": Succedded");
}

WriteOutcome SettingsLoader::run_framed(const std::string& write_name, const std::vector<WriteStep>& steps,
                                        const IdentityRules& identity, bool clear_counters, bool name_steps) {
    WriteOutcome result;
    // Cleared first so that verification compares only what this run wrote.
    written_ = {};
    const WriteStep* current = nullptr;
    // The step under way, named in a failure of a Write all: "settings",
    // "access rights", a table, or the command sent. A write of one file is
    // named by its write name already; the unlock's own failure names it.
    std::string step_name;
    try {
        unlock();
        for (const WriteStep& step : steps) {
            current = &step;
            if (name_steps) step_name = this->step_name(step);
            if (step.action == WriteStep::Action::command) {
                device_.execute_cmd(step.command);
            } else if (step.file == configs::FileKind::Settings) {
                result.identity = write_settings(identity);
            } else if (step.file == configs::FileKind::Access) {
                write_access();
            } else {
                write_table(step.file);
            }
        }
        // Cleared before the counter commands so that a failure there marks no file as refused.
        current = nullptr;
        if (clear_counters) {
            step_name = "CLR_COUNTERS";
            device_.execute_cmd("CLR_COUNTERS");
            step_name = "SAVE_COUNTERS";
            device_.execute_cmd("SAVE_COUNTERS");
            logging::info("Clear counters: Succedded");
        }
    } catch (const core::IoError& e) {
        // Input/output errors are logged here, with the step's name when the steps are named, e.g.
        // "Write all operation failed: access rights: {exc}".
        logging::error("Write " + write_name + " operation failed: " + (step_name.empty() ? "" : step_name + ": ") +
                       e.what());
        result.outcome = Outcome::failure_from_current(true);
    } catch (...) {
        // Any other error is not logged here; when it came from a file step, that file's kind is
        // reported as refused.
        if (current && current->action == WriteStep::Action::write_file) result.refused.push_back(current->file);
        result.outcome = Outcome::failure_from_current(false);
    }
    // The device is locked again whatever happened; on a port that closed
    // (the device went away) there is nothing to lock, and the error that
    // ended the write has said so.
    if (device_.modbus_link && device_.modbus_link->is_open()) {
        try {
            // A failed LOCK replaces the outcome, even a successful one, so a write that succeeded
            // still reports failure when the device could not be locked.
            device_.execute_cmd("LOCK");
        } catch (...) {
            result.outcome = Outcome::failure_from_current(false);
        }
    }
    return result;
}

std::string SettingsLoader::step_name(const WriteStep& step) const {
    if (step.action == WriteStep::Action::command) return step.command;
    if (step.file == configs::FileKind::Settings) return "settings";
    if (step.file == configs::FileKind::Access) return "access rights";
    return shape_.file(step.file).table->name;
}

WriteOutcome SettingsLoader::write_file(configs::FileKind kind, const IdentityRules& identity) {
    // A kind the shape does not write fails without unlocking or sending anything.
    if (!shape_.writes(kind)) {
        WriteOutcome refused;
        refused.outcome = Outcome::failure(nullptr, "This loader writes no such file", false);
        return refused;
    }
    const LoaderFile& file = shape_.file(kind);
    // Two steps, the file's write and then its save command; counters are left alone and steps are
    // not named, since the write name already says which file.
    const std::vector<WriteStep> steps = {{WriteStep::Action::write_file, kind, {}},
                                          {WriteStep::Action::command, kind, file.save_command}};
    return run_framed(file.write_name, steps, identity, false, false);
}

WriteOutcome SettingsLoader::write_all(const IdentityRules& identity, bool clear_counters) {
    WriteOutcome result = run_framed("all", shape_.write_all, identity, clear_counters, true);
    // Verification runs only after a successful write and only when enabled; the summary is logged
    // only when everything, verification included, succeeded.
    if (result.outcome && verify_) result.outcome = verify_write_all();
    if (result.outcome) logging::info(write_all_summary());
    return result;
}

Outcome SettingsLoader::verify_write_all() {
    // After LOCK: what is read is what the device keeps.
    try {
        return verify_written(device_, written_);
    } catch (const core::IoError& e) {
        // Input/output errors while reading back are logged with a "verify:" step name, in the
        // form of a write failure.
        logging::error(std::string("Write all operation failed: verify: ") + e.what());
        return Outcome::failure_from_current(true);
    }
}

std::string SettingsLoader::write_all_summary() const {
    std::string areas;
    // The write names of the file steps, in Write all order; command steps are left out.
    for (const WriteStep& step : shape_.write_all) {
        if (step.action != WriteStep::Action::write_file) continue;
        areas += (areas.empty() ? "" : ", ") + shape_.file(step.file).write_name;
    }
    if (verify_) return "Write all done: " + areas + " written, saved and verified, device locked";
    return "Write all done: " + areas + " written and saved, device locked (not verified)";
}

}  // namespace procedures
