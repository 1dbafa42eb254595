#include "procedures/loader_shapes.h"

#include <algorithm>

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
LoaderFile table_file(const TableShape& shape, std::string scan_success) {
    return {shape.file_kind, shape.name, std::move(scan_success), shape.name, "SAVE_TABLES", &shape};
}

WriteStep write(FileKind kind) { return {Action::write_file, kind, {}}; }
WriteStep command(std::string name) { return {Action::command, FileKind::Settings, std::move(name)}; }

}  // namespace

const LoaderFile& LoaderShape::file(configs::FileKind kind) const {
    const auto it = std::find_if(files.begin(), files.end(), [&](const LoaderFile& f) { return f.kind == kind; });
    if (it == files.end())
        throw core::KeyError("This loader writes no " + std::string(configs::name_pattern(kind)) + "file");
    return *it;
}

bool LoaderShape::writes(configs::FileKind kind) const {
    return std::any_of(files.begin(), files.end(), [&](const LoaderFile& f) { return f.kind == kind; });
}

const LoaderShape& led_loader_shape() {
    static const LoaderShape shape{
        .files = {settings_file(), access_file(),
                  table_file(current_table_shape(), "Current table file successfully loaded")},
        .recursive_scan = false,
        .scan_place = "directory",
        .options_release = "trovik",
        .table_rights = {{"CURRENT_TABLE", &devices::AccessMap::ftime_table_bit}},
        .write_all = {write(FileKind::Settings), command("SAVE_SETTINGS"), write(FileKind::Access),
                      command("SAVE_ACCESS"), write(FileKind::CurrentTable), command("SAVE_TABLES")},
    };
    return shape;
}

const LoaderShape& ip_loader_shape() {
    static const LoaderShape shape{
        .files = {settings_file(), access_file(),
                  table_file(energy_table_shape(), "Energy table file successfully loaded"),
                  table_file(ftime_table_shape(), "Ftime table file successfully loaded")},
        .recursive_scan = true,
        .scan_place = "directory or subdirectories",
        .options_release = "factory",
        .table_rights = {{"FTIME_TABLE", &devices::AccessMap::ftime_table_bit},
                         {"ENERGY_TABLE", &devices::AccessMap::energy_table_bit}},
        // Both tables are saved by one SAVE_TABLES, after both.
        .write_all = {write(FileKind::Settings), command("SAVE_SETTINGS"), write(FileKind::Access),
                      command("SAVE_ACCESS"), write(FileKind::FtimeTable), write(FileKind::EnergyTable),
                      command("SAVE_TABLES")},
    };
    return shape;
}

const LoaderShape& mv_loader_shape() {
    static const LoaderShape shape{
        .files = {settings_file(), access_file(),
                  table_file(energy_table_shape(), "Energy table file successfully loaded")},
        .recursive_scan = true,
        .scan_place = "directory or subdirectories",
        .options_release = "factory",
        // Flag 192 is the flash-time table right on every tube kind; the
        // Morvane has no such table, but its access files name the right.
        .table_rights = {{"FTIME_TABLE", &devices::AccessMap::ftime_table_bit},
                         {"ENERGY_TABLE", &devices::AccessMap::energy_table_bit}},
        .write_all = {write(FileKind::Settings), command("SAVE_SETTINGS"), write(FileKind::Access),
                      command("SAVE_ACCESS"), write(FileKind::EnergyTable), command("SAVE_TABLES")},
    };
    return shape;
}

}  // namespace procedures
