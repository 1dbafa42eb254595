// flashsvc table: what a table editor does with its table. read: from the
// device into an unsigned file (the editor's "Read from device" and
// "Export"); write: a signed file into the device (its "Import" and
// "Write to device", and with --save its "Save tables").
#include "device_commands.h"

#include "configs/selection.h"
#include "logging/logging.h"
#include "procedures/table_transfer.h"

#include <algorithm>

namespace flashsvc {

namespace {

// Each table with the editor a configuration must have for it.
struct TableChoice {
    const char* name;
    const char* editor;
    const procedures::TableShape& (*shape)();
};
constexpr TableChoice tables[] = {
    {"current", "current_widget", &procedures::current_table_shape},
    {"energy", "energy_widget", &procedures::energy_table_shape},
    {"ftime", "ftime_widget", &procedures::ftime_table_shape},
};

const procedures::TableShape& table_shape(const configs::Configuration& config, const std::string& table) {
    for (const TableChoice& t : tables)
        if (table == t.name && configs::has_tool(config, t.editor)) return t.shape();
    throw ArgumentError("configuration " + config.module + " has no " + table + " table");
}

bool all_blocks(const procedures::TableTransfer& t) {
    for (bool ok : t.blocks_ok)
        if (!ok) return false;
    return true;
}

int read_into_file(DeviceSession& session, const procedures::TableShape& shape, const std::string& path, Streams s) {
    // Filed as this kind's table: a device of another kind gives none.
    procedures::TableTransfer read;
    if (!session.run(session::Use::checked_read,
                     [&](devices::Device& device) { read = procedures::read_table(device, shape); }))
        return 1;
    // A table read in part is not saved: the file would hold zeros the device does not.
    if (!read.outcome || !all_blocks(read)) return std::max(exit_status(read.outcome, s.err), 1);
    return exit_status(procedures::export_table(path, shape, read.values), s.err);
}

int write_from_file(DeviceSession& session, const procedures::TableShape& shape, const std::string& path, bool save,
                    Streams s) {
    devices::Device& device = session.device();
    const procedures::TableImport import = procedures::import_table(path, shape, device.kind());
    if (!import.outcome) return exit_status(import.outcome, s.err);
    // The editor keeps a field's earlier value for a missing member; here
    // there is none, so such a file is refused before anything is sent.
    std::vector<std::uint16_t> values;
    std::string missing;
    for (std::size_t p = 0; p < import.values.size(); ++p) {
        const auto& v = import.values[p];
        if (v && *v >= 0 && *v <= 65535) values.push_back(static_cast<std::uint16_t>(*v));
        else missing += (missing.empty() ? "" : ", ") + shape.member_at(static_cast<int>(p));
    }
    if (!missing.empty()) {
        logging::error("Error while loading Json file: no value from 0 to 65535 for " + missing);
        return 1;
    }
    procedures::TableTransfer written;
    procedures::Outcome saved;
    const bool ran = session.run(session::Use::write, [&](devices::Device& d) {
        written = procedures::write_table(d, shape, values);
        if (save && written.outcome && all_blocks(written)) saved = procedures::save_tables(d);
    });
    if (!ran) return 1;
    const int status = exit_status(written.outcome, s.err);
    if (status != 0 || !all_blocks(written)) return std::max(status, 1);
    return exit_status(saved, s.err);
}

}  // namespace

int run_table(const CliArgs& args, const TableRequest& request, Streams s) {
    DeviceSession session(args, s, true);
    const procedures::TableShape& shape = table_shape(session.config(), request.table);
    if (request.action == "read") return read_into_file(session, shape, request.file, s);
    return write_from_file(session, shape, request.file, request.save, s);
}

}  // namespace flashsvc
