/*
 * Builds each device kind's loader description from its record and caches it. shape_of assembles
 * the file rows, the folder-scan habits, the table rights and the Write all step list.
 * loader_shape keeps one result per kind under a lock and hands out references to it.
 */
#include "procedures/loader_shapes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "core/errors.h"

namespace procedures {

namespace {

using configs::FileKind;
using Action = WriteStep::Action;

LoaderFile settings_file() {
    return {FileKind::Settings, "setting", "Json file successfully loaded", "settings", "SAVE_SETTINGS"};
}
LoaderFile access_file() {
    return {FileKind::Access, "access", "Access file successfully loaded", "access", "SAVE_ACCESS"};
}
// "Energy table file successfully loaded" for the energy table.
LoaderFile table_file(const TableShape& shape) {
    std::string scan_success = shape.name + " file successfully loaded";
    // The composed text is never empty, so index 0 is always valid; only its first character is
    // raised, e.g. a name "energy table" would give "Energy table file successfully loaded".
    scan_success[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(scan_success[0])));
    return {shape.file_kind, shape.name, std::move(scan_success), shape.name, "SAVE_TABLES", &shape};
}

WriteStep write(FileKind kind) { return {Action::write_file, kind, {}}; }
// The file kind of a command step is filler; only write_file steps read it.
WriteStep command(std::string name) { return {Action::command, FileKind::Settings, std::move(name)}; }

}  // namespace

const LoaderFile& LoaderShape::file(configs::FileKind kind) const {
    const auto it = std::find_if(files.begin(), files.end(), [&](const LoaderFile& f) { return f.kind == kind; });
    // Unlike writes, a kind the loader has no row for throws instead of answering false.
    if (it == files.end())
        throw core::KeyError("This loader writes no " + std::string(configs::name_pattern(kind)) + "file");
    return *it;
}

bool LoaderShape::writes(configs::FileKind kind) const {
    return std::any_of(files.begin(), files.end(), [&](const LoaderFile& f) { return f.kind == kind; });
}

TableRight table_right(devices::Table table) {
    switch (table) {
        case devices::Table::current: return {"CURRENT_TABLE", &devices::AccessMap::ftime_table_bit};
        case devices::Table::ftime: return {"FTIME_TABLE", &devices::AccessMap::ftime_table_bit};
        case devices::Table::energy: return {"ENERGY_TABLE", &devices::AccessMap::energy_table_bit};
    }
    throw core::KeyError("No access right for this table");
}

std::vector<TableRight> kind_table_rights(const devices::DeviceKind& kind) {
    std::vector<TableRight> rights;
    // A kind's own table_rights list is used when it is non-empty; otherwise each table it keeps
    // grants its own right, in the kind's order.
    for (const devices::Table table : kind.table_rights.empty() ? kind.tables : kind.table_rights)
        rights.push_back(table_right(table));
    return rights;
}

namespace {

// Where a table's row stands among the windows' rows.
int row_rank(devices::Table table) {
    switch (table) {
        case devices::Table::current: return 0;
        case devices::Table::energy: return 1;
        case devices::Table::ftime: return 2;
    }
    return 3;
}

LoaderShape shape_of(const devices::DeviceKind& kind) {
    LoaderShape shape;
    shape.files = {settings_file(), access_file()};
    std::vector<devices::Table> rows = kind.tables;
    // stable_sort keeps the kind's order among equal ranks, so a duplicated table keeps both of
    // its rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [](devices::Table a, devices::Table b) { return row_rank(a) < row_rank(b); });
    for (const devices::Table table : rows) shape.files.push_back(table_file(table_shape(table)));

    const bool one_folder = kind.settings_folder == devices::SettingsFolder::one_folder;
    shape.recursive_scan = !one_folder;
    shape.scan_place = one_folder ? "directory" : "directory or subdirectories";
    shape.options_release = one_folder ? "trovik" : "factory";
    shape.table_rights = kind_table_rights(kind);

    shape.write_all = {write(FileKind::Settings), command("SAVE_SETTINGS"), write(FileKind::Access),
                       command("SAVE_ACCESS")};
    // Write all follows kind.tables unsorted, unlike the rows: tables {ftime, energy} give rows
    // energy then ftime, but seven steps ending ftime, energy, SAVE_TABLES.
    for (const devices::Table table : kind.tables) shape.write_all.push_back(write(table_shape(table).file_kind));
    if (!kind.tables.empty()) shape.write_all.push_back(command("SAVE_TABLES"));
    return shape;
}

}  // namespace

const LoaderShape& loader_shape(const devices::DeviceKind& kind) {
    // Worked out once per kind; a loader keeps a reference to its shape.
    static std::mutex mutex;
    // Keyed by the kind's address, not its contents; map nodes never move and none is erased, so
    // references handed out stay valid as other kinds are added.
    static std::map<const devices::DeviceKind*, LoaderShape> shapes;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = shapes.find(&kind);
    if (it == shapes.end()) it = shapes.emplace(&kind, shape_of(kind)).first;
    return it->second;
}

}  // namespace procedures
