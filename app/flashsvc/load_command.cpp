// flashsvc load: a folder of configuration files ("Write all") or single
// files, each written in its own UNLOCK ... LOCK frame.
#include "device_commands.h"

#include "configs/file_kinds.h"
#include "logging/logging.h"
#include "procedures/file_fit.h"
#include "procedures/settings_files.h"
#include "procedures/settings_loader.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace flashsvc {

namespace {

using configs::FileKind;
using procedures::LoaderShape;

// The shape's file whose name pattern the base name holds, the first in row
// order deciding, as a folder scan does.
const procedures::LoaderFile* file_of(const LoaderShape& shape, const std::string& path) {
    // Files are tried in the shape's row order and the first matching pattern wins; nullptr means
    // no row takes the name.
    for (const procedures::LoaderFile& f : shape.files)
        if (configs::name_matches(path, f.kind)) return &f;
    return nullptr;
}

// Why no row of the loader takes the file: a table the kind does not keep,
// or a name without the pattern of any of its files.
std::string unloadable(const std::string& path, const devices::DeviceKind& kind) {
    // Each table whose name pattern matches is checked with an empty JSON object against the
    // device kind, and the first refusal is the answer; with no refusal the generic name message
    // is returned.
    for (const procedures::TableShape* table : procedures::all_table_shapes()) {
        if (!configs::name_matches(path, table->file_kind)) continue;
        const procedures::FileFit fit = procedures::file_fit(configs::Json::object(), table->file_kind, kind);
        if (!fit) return fit.refusal(path);
    }
    return path + ": Json file name does not match expected format";
}

// Words joined by single spaces, e.g. {10, 258} becomes "10 258".
std::string words_text(const std::vector<std::uint16_t>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) text += (i ? " " : "") + std::to_string(words[i]);
    return text;
}

// What the write would send, file by file, without the device.
void print_plan(procedures::SettingsLoader& loader, const std::vector<FileKind>& kinds, bool write_all,
                std::ostream& out) {
    devices::Device& device = loader.device();
    const LoaderShape& shape = loader.shape();
    // These registers belong to each device, so the plan shows them as the device's own and never
    // lists them as missing.
    static const std::vector<std::string> identity = {"SERIAL", "DATE_CODE", "MODBUS ADD PRESET"};
    for (FileKind kind : kinds) {
        const procedures::LoaderFile& file = shape.file(kind);
        const configs::Json& object = *loader.object(kind);
        out << file.kind_text << " file:\n";
        if (kind == FileKind::Settings) {
            const procedures::SettingsPlan plan = procedures::settings_plan(device, object);
            // Registers follow the device's rw_list order; a register the plan has no value for is
            // left out here and named among the missing below.
            for (const devices::Register* reg : device.rw_list) {
                if (std::find(identity.begin(), identity.end(), reg->name) != identity.end()) {
                    out << "  " << reg->name << " (" << reg->address << ") = the device's own\n";
                    continue;
                }
                const auto v = plan.values.find(reg->name);
                if (v != plan.values.end())
                    out << "  " << reg->name << " (" << reg->address << ") = " << v->second << "\n";
            }
            for (const std::string& name : plan.missing)
                if (std::find(identity.begin(), identity.end(), name) == identity.end())
                    out << "  " << name << ": missing from the file, not written\n";
        } else if (kind == FileKind::Access) {
            const procedures::AccessPlan plan = procedures::access_plan(device, shape, object);
            out << "  " << plan.bitmap.size() << " words at " << device.access_base_addr << ": "
                << words_text(plan.bitmap) << "\n";
            for (const std::string& p : plan.problems) out << "  " << p << "\n";
        } else if (file.table) {
            const auto plan = procedures::table_plan(*file.table, object);
            if (plan)
                out << "  " << plan->size() << " words at " << file.table->base(device) << ": " << words_text(*plan)
                    << "\n";
            else out << "  refused: a member is missing or not a number from 0 to 65535\n";
        }
        // Single files are each saved by their own command; a folder write uses the write_all
        // sequence printed after the loop.
        if (!write_all) out << "  then " << file.save_command << "\n";
    }
    std::string frame = "UNLOCK";
    if (write_all) {
        // Each write_all step adds either its command or its file's kind text, giving e.g.
        // "UNLOCK, <step>, <step>, LOCK".
        for (const procedures::WriteStep& step : shape.write_all)
            frame += ", " + (step.action == procedures::WriteStep::Action::command ? step.command
                                                                                   : shape.file(step.file).kind_text);
        frame += ", LOCK";
        out << "order: " << frame << "\n";
    } else {
        out << "order: each file in its own UNLOCK ... LOCK\n";
    }
}

}  // namespace

int run_load(const CliArgs& args, const LoadRequest& request, Streams s) {
    // A dry run keeps the port closed, so planning needs no --port and nothing can reach the
    // device.
    DeviceSession session(args, s, !request.dry_run);
    // The loader of the device's kind, whether a window offers it or not.
    const LoaderShape& shape = procedures::loader_shape(session.device().kind());
    procedures::SettingsLoader loader(session.device(), shape);
    loader.set_verify(request.verify);

    // Only a single path naming a directory is a folder; every other path list is taken as single
    // files.
    const bool folder = request.paths.size() == 1 && std::filesystem::is_directory(request.paths[0]);
    std::vector<FileKind> kinds;
    if (folder) {
        loader.open_directory(request.paths[0]);
        // The scan has logged every file and its verdict.
        if (!loader.write_all_ready()) return 1;
        // A folder write covers all of the shape's files, in the shape's order.
        for (const procedures::LoaderFile& f : shape.files) kinds.push_back(f.kind);
    } else {
        std::map<FileKind, std::string> chosen;
        for (const std::string& path : request.paths) {
            const procedures::LoaderFile* file = file_of(shape, path);
            if (!file) {
                logging::error("Error while loading Json file: " + unloadable(path, session.device().kind()));
                return 1;
            }
            // Two paths of the same kind are refused with both names, giving status 2.
            if (chosen.count(file->kind))
                throw ArgumentError("two " + file->kind_text + " files: " + chosen[file->kind] + " and " + path);
            chosen[file->kind] = path;
        }
        // Every file is checked before anything is sent.
        bool refused = false;
        // The |= keeps the loop going, so every file is opened and each refusal logged, not just
        // the first.
        for (const auto& [kind, path] : chosen) refused |= !loader.open_file(kind, path).outcome.ok();
        if (refused) return 1;
        // Files go in the shape's row order, whatever their order on the command line.
        for (const procedures::LoaderFile& f : shape.files)
            if (chosen.count(f.kind)) kinds.push_back(f.kind);
    }

    if (request.dry_run) {
        print_plan(loader, kinds, folder, s.out);
        return 0;
    }
    int status = 0;
    // Use::write sends the job through the session's write gate, which checks the device before
    // the work runs.
    const bool ran = session.run(session::Use::write, [&](devices::Device&) {
        if (folder) {
            status = exit_status(loader.write_all().outcome, s.err);
            return;
        }
        for (FileKind kind : kinds) {
            status = exit_status(loader.write_file(kind).outcome, s.err);
            // The first failed file stops the run; the files after it are not written.
            if (status != 0) return;
        }
    });
    // A refusal by the gate gives 1; otherwise the status of the last file written.
    return ran ? status : 1;
}

}  // namespace flashsvc
