// The settings loaders' files: one file checked by name and checksum, a
// folder searched for one file of each kind, and what each file would write
// into a device (worked out without sending anything).
#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "configs/json_text.h"
#include "devices/device.h"
#include "procedures/loader_shapes.h"
#include "procedures/outcome.h"

namespace procedures {

// One file tried.
struct FileChoice {
    configs::FileKind kind;
    std::string path;
    // A refused file (base name without the kind's pattern, unreadable, not
    // JSON, bad checksum, made for another device kind: file_fit.h) is
    // logged "Error while loading Json file: {exc}".
    Outcome outcome;
    configs::Json object;  // accepted: the file without its CHECKSUM member
};

// Logs debug "Trying to load {path} as {kind_text} file", checks and reads
// it, and checks that it fits the device kind.
FileChoice check_settings_file(const LoaderFile& file, const devices::DeviceKind& kind, const std::string& path);

enum class FolderVerdict { complete, missing, too_many };

struct FolderScan {
    std::vector<FileChoice> tried;              // every file tried, in order
    std::map<configs::FileKind, int> accepted;  // accepted files per kind
    FolderVerdict verdict = FolderVerdict::missing;
    // The file a row shows after the scan: the last one accepted of its
    // kind (a refused copy beside it does not take its place), else the last
    // one tried; null when none was.
    const FileChoice* shown(configs::FileKind kind) const;
    // Failure unless complete, logged "No configuration file found in the
    // selected {place}" or "Too much files found in the selected {place}".
    Outcome outcome;
};

// Tries every file of the folder (and, for a recursive shape, of every
// folder below it, top-down; links to folders are not followed and folders
// that cannot be listed are passed over) whose name holds one of the
// shape's patterns, the first matching pattern deciding. Names are taken in
// sorted order, so that the result is the same on every machine. Logs the
// scan's lines ("Exploring directory: {folder}", each accepted file's line).
FolderScan scan_folder(const LoaderShape& shape, const devices::DeviceKind& kind, const std::string& folder);

// What a settings file writes: every read-write register of the map that
// the file gives a value of 0..65535 (JSON true and false count as 1 and 0),
// in map order; the names of the others.
struct SettingsPlan {
    std::map<std::string, long> values;
    std::vector<std::string> missing;
};
SettingsPlan settings_plan(const devices::Device& device, const configs::Json& settings);

// The bitmap an access file describes, and the lines that report its bad
// members ("Failed to load {member} from dictionnary: {exc}").
struct AccessPlan {
    std::vector<std::uint16_t> bitmap;
    std::vector<std::string> problems;
};
AccessPlan access_plan(const devices::Device& device, const LoaderShape& shape, const configs::Json& access);

// The table a table file describes, in table order; none when a member is
// missing or not a number of 0..65535.
std::optional<std::vector<std::uint16_t>> table_plan(const TableShape& shape, const configs::Json& table);

}  // namespace procedures
