// What tells one settings loader from another, as data: the files it
// writes, how it finds them in a folder, the table rights of its access
// file, and the order of "Write all". Each kind's shape is worked out from
// its record: settings and access rights, then a file per table it keeps
// (one SAVE_TABLES after all of them), and the folder habits of its kind.
// The Ze-DAD's loader (settings, access rights, current table) and the
// Ri-ZE's (settings, access rights, energy and flash-time tables) are two
// shapes of one procedure.
#pragma once
#include <string>
#include <vector>

#include "configs/file_kinds.h"
#include "devices/access_map.h"
#include "procedures/table_shapes.h"

namespace procedures {

// One kind of file a loader writes: a file row of its window.
struct LoaderFile {
    configs::FileKind kind;
    std::string kind_text;              // "Trying to load {path} as {kind_text} file"
    std::string scan_success;           // logged by the folder scan for an accepted file
    std::string write_name;             // "Write {write_name} operation failed: {exc}"
    std::string save_command;           // sent after this file alone is written
    const TableShape* table = nullptr;  // the table files' shape
};

// A table right of the access file: member "<member>_ACCESS" grants `bit`.
struct TableRight {
    std::string member;
    int (devices::AccessMap::*bit)() const;
};

// One step between UNLOCK and LOCK.
struct WriteStep {
    enum class Action { write_file, command } action;
    configs::FileKind file = configs::FileKind::Settings;  // write_file
    std::string command;                                   // command
};

struct LoaderShape {
    // Rows in screen order; a folder scan tries the name patterns in this order.
    std::vector<LoaderFile> files;
    // Whether a folder scan also looks into sub-folders; the scan's messages
    // name the place: "... in the selected {scan_place}".
    bool recursive_scan = false;
    std::string scan_place;
    // The release whose windows offer the identity options.
    std::string options_release;
    std::vector<TableRight> table_rights;
    // "Write all", between UNLOCK and LOCK (clearing the counters, when
    // asked, comes after these).
    std::vector<WriteStep> write_all;

    const LoaderFile& file(configs::FileKind kind) const;  // core::KeyError if not one of its files
    bool writes(configs::FileKind kind) const;
};

// The shape of `kind`'s loader, worked out once per kind:
// - rows: settings, access rights, then its tables (a current, an energy,
//   then a flash-time table, as the windows show them);
// - Write all: settings, SAVE_SETTINGS, access rights, SAVE_ACCESS, its
//   tables in the kind's order, SAVE_TABLES;
// - a one-folder kind's scan stays in the folder and offers the identity
//   options in "trovik" builds; the others look into sub-folders and offer
//   them in factory builds.
const LoaderShape& loader_shape(const devices::DeviceKind& kind);

// The right a table's access file member grants: "CURRENT_TABLE" (the
// flash-time table's bit under the current table's name), "FTIME_TABLE",
// "ENERGY_TABLE".
TableRight table_right(devices::Table table);
// The table rights the kind's access rights files name, in file order.
std::vector<TableRight> kind_table_rights(const devices::DeviceKind& kind);

}  // namespace procedures
