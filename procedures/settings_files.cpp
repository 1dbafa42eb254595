/*
 * Checks settings files one at a time, scans a folder for exactly one accepted file per kind of a
 * loader shape, and turns accepted JSON objects into the register values, access bitmap or table
 * words a loader would write. check_settings_file is the one place where a file is checked by
 * name, read and matched to the device kind; scan_folder calls it for each file whose name holds a
 * pattern and derives the folder's verdict from the per-kind counts. The plan functions only read
 * the JSON and the device's register and command lists.
 */
#include "procedures/settings_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "configs/dict_auth.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "procedures/file_fit.h"
#include "procedures/folder_walk.h"

namespace procedures {

namespace {

namespace fs = std::filesystem;

// A file member as a number: integers, and true / false as 1 / 0.
std::optional<long> integer_of(const configs::Json& v) {
    // Any member that is neither a boolean nor an integer gives none.
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<long>();
    return std::nullopt;
}

std::optional<long> word_member(const configs::Json& object, const std::string& name) {
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    const std::optional<long> value = integer_of(*it);
    // Example: 70000 or -1 gives none, true gives 1, an absent member gives none.
    if (!value || *value < 0 || *value > 65535) return std::nullopt;
    return value;
}

bool looks_like_json(const std::string& name) {
    // Case-insensitive, so "a.JSON" counts; a name under five characters cannot end in ".json".
    if (name.size() < 5) return false;
    std::string suffix = name.substr(name.size() - 5);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".json";
}

std::string patterns_text(const LoaderShape& shape) {
    // The shape's patterns, quoted and comma-separated in shape order, for the list of refused
    // files.
    std::string text;
    for (const LoaderFile& f : shape.files)
        text += (text.empty() ? "\"" : ", \"") + std::string(configs::name_pattern(f.kind)) + "\"";
    return text;
}

}  // namespace

FileChoice check_settings_file(const LoaderFile& file, const devices::DeviceKind& kind, const std::string& path) {
    FileChoice choice{file.kind, path, {}, {}};
    logging::debug("Trying to load " + path + " as " + file.kind_text + " file");
    try {
        // Name, content, then fit to the device kind, in that order; any std::exception from the
        // three is logged and becomes the file's failure, and the object is cleared so a refused
        // file carries no content.
        configs::check_file_name(path, file.kind);
        choice.object = configs::load_json_file(path);
        require_fit(choice.object, file.kind, kind, path);
    } catch (const std::exception& e) {
        logging::error(std::string("Error while loading Json file: ") + e.what());
        choice.outcome = Outcome::failure_from_current(true);
        choice.object = {};
        return choice;
    }
    logging::debug("Json file successfully loaded");
    return choice;
}

const FileChoice* FolderScan::shown(configs::FileKind kind) const {
    const FileChoice* last = nullptr;
    const FileChoice* accepted = nullptr;
    // Example: an accepted settings file followed by a refused one shows the accepted one; two
    // refused files show the second.
    for (const FileChoice& c : tried) {
        if (c.kind != kind) continue;
        last = &c;
        if (c.outcome) accepted = &c;
    }
    return accepted ? accepted : last;
}

FolderScan scan_folder(const LoaderShape& shape, const devices::DeviceKind& kind, const std::string& folder) {
    FolderScan scan;
    // Every kind of the shape starts at zero so that a kind with no file still has a count and
    // makes the verdict missing.
    for (const LoaderFile& f : shape.files) scan.accepted[f.kind] = 0;
    std::vector<fs::path> files;
    if (shape.recursive_scan)
        files = files_below(fs::path(folder), true,
                            [](const fs::path& f) { logging::debug("Exploring directory: " + f.string()); });
    else files = files_below(fs::path(folder), false);
    // Each file passed over, and why: said when the folder turns out to lack a file.
    std::vector<std::string> refused;
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        // The first file kind, in shape order, whose pattern occurs anywhere in the base name
        // decides which check the file gets.
        const auto file = std::find_if(shape.files.begin(), shape.files.end(), [&](const LoaderFile& f) {
            return name.find(configs::name_pattern(f.kind)) != std::string::npos;
        });
        if (file == shape.files.end()) {
            // Unmatched files are skipped silently unless their name ends in .json; those are
            // listed as refused.
            if (looks_like_json(name))
                refused.push_back(name + " (its name contains none of " + patterns_text(shape) + ")");
            continue;
        }
        FileChoice choice = check_settings_file(*file, kind, path.string());
        if (choice.outcome) {
            logging::info(file->scan_success);
            ++scan.accepted[file->kind];
        } else {
            logging::warning("Left out " + path.string() + ": " + choice.outcome.message());
            refused.push_back(name + " (" + choice.outcome.message() + ")");
        }
        scan.tried.push_back(std::move(choice));
    }
    const auto counts = [&](auto pred) {
        return std::any_of(scan.accepted.begin(), scan.accepted.end(), [&](const auto& a) { return pred(a.second); });
    };
    std::string message;
    // Missing is tested before too many, so counts of 2 and 0 give missing; the refused files are
    // logged only in this case.
    if (counts([](int n) { return n == 0; })) {
        scan.verdict = FolderVerdict::missing;
        message = "No configuration file found in the selected " + shape.scan_place;
        if (!refused.empty()) {
            std::string list;
            for (const std::string& r : refused) list += (list.empty() ? "" : "; ") + r;
            logging::warning("Files refused: " + list);
        }
    } else if (counts([](int n) { return n > 1; })) {
        scan.verdict = FolderVerdict::too_many;
        message = "Too much files found in the selected " + shape.scan_place;
    } else {
        // A complete folder keeps the default, successful outcome and logs no line.
        scan.verdict = FolderVerdict::complete;
        return scan;
    }
    logging::error(message);
    scan.outcome = Outcome::failure(nullptr, message, true);
    return scan;
}

SettingsPlan settings_plan(const devices::Device& device, const configs::Json& settings) {
    SettingsPlan plan;
    // Walks the map's read-write registers in map order, so missing keeps that order while values
    // is keyed by name.
    for (const devices::Register* reg : device.rw_list) {
        // A value the register cannot hold is reported like a missing one.
        if (const std::optional<long> value = word_member(settings, reg->name)) plan.values[reg->name] = *value;
        else plan.missing.push_back(reg->name);
    }
    return plan;
}

AccessPlan access_plan(const devices::Device& device, const LoaderShape& shape, const configs::Json& access) {
    const devices::AccessMap rights(device);
    AccessPlan plan;
    // Zeroed to the map's bitmap length, so a right that is not granted, absent or badly given
    // stays 0.
    plan.bitmap.assign(static_cast<std::size_t>(rights.words()), 0);
    // Sets `bit` when the member grants the right; a right without a bit
    // (a register or command beyond the bitmap's ranges) is never set.
    const auto take = [&](const std::string& name, std::optional<int> bit) {
        const std::string member = name + "_ACCESS";
        const auto it = access.find(member);
        if (it == access.end()) {
            plan.problems.push_back("Failed to load " + member + " from dictionnary: '" + member + "'");
            return;
        }
        const std::optional<long> value = integer_of(*it);
        // Only 0 or 1 (false or true) is accepted; a bad member is reported and leaves its bit
        // clear.
        if (!value || (*value != 0 && *value != 1)) {
            plan.problems.push_back("Failed to load " + member + " from dictionnary: ");
            return;
        }
        if (*value == 1 && bit) devices::grant(plan.bitmap, *bit);
    };
    for (const devices::Register* reg : device.rw_list) take(reg->name, rights.register_bit(reg->address));
    // Only commands whose access is MANAGED take a member from the file; table rights are reached
    // through a member-function pointer of the shape.
    for (const devices::Cmd& cmd : device.cmd_list)
        if (cmd.access == "MANAGED") take(cmd.name, rights.command_bit(cmd));
    for (const TableRight& t : shape.table_rights) take(t.member, (rights.*t.bit)());
    return plan;
}

std::optional<std::vector<std::uint16_t>> table_plan(const TableShape& shape, const configs::Json& table) {
    std::vector<std::uint16_t> values;
    values.reserve(static_cast<std::size_t>(shape.size()));
    for (int p = 0; p < shape.size(); ++p) {
        const std::optional<long> value = word_member(table, shape.member_at(p));
        // One unusable member makes the whole result none, so no partial table is returned.
        if (!value) return std::nullopt;
        values.push_back(static_cast<std::uint16_t>(*value));
    }
    return values;
}

}  // namespace procedures
