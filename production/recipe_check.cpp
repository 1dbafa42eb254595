#include "production/recipe_check.h"

#include "configs/configurations.h"
#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "devices/kinds.h"
#include "procedures/firmware_folder.h"
#include "procedures/loader_shapes.h"
#include "procedures/settings_files.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <map>

namespace production {

namespace {

namespace fs = std::filesystem;

// Collects rather than throws, so one check reports every problem.
void add_problem(CheckedRecipe& c, const fs::path& file, const std::string& why) {
    c.problems.push_back(file.string() + ": " + why);
}

void check_firmware(CheckedRecipe& c, const fs::path& path, bool second) {
    const devices::DeviceKind& kind = *c.kind;
    // A second firmware on a kind with one processor has no target and is refused.
    if (second && !kind.two_processors()) {
        add_problem(c, path, "a " + kind.name + " has one processor; the recipe's firmware ht has nothing to program");
        return;
    }
    FirmwareImage image;
    // The HT side for the second file; otherwise BT on a two-processor kind, else "firmware".
    image.side = second ? procedures::ht_side().kind : kind.two_processors() ? procedures::bt_side().kind : "firmware";
    image.path = path;
    image.run = second ? &procedures::ht_program_run() : &procedures::program_run(kind);
    const std::string pattern = second ? procedures::ht_side().pattern : kind.firmware.name_pattern;
    procedures::FirmwareFile file = procedures::load_firmware_file(path.string(), pattern);
    // A refused file adds a problem and no image, so firmware holds only loaded files.
    if (!file.outcome) {
        add_problem(c, path, file.outcome.message());
        return;
    }
    image.lines = std::move(file.lines);
    // The digest is taken only after the file loaded, recording exactly what will be sent.
    image.sha256 = file_sha256(path);
    c.firmware.push_back(std::move(image));
}

// The file's proof for the record: its digest and its own CHECKSUM member.
SettingsFile settings_file(const procedures::LoaderFile& row, const fs::path& path) {
    // The checksum is kept only when CHECKSUM is an unsigned number; otherwise it stays empty.
    SettingsFile f{row.kind, row.kind_text, path, file_sha256(path), std::nullopt};
    const configs::Json object = configs::read_json_file(path.string());
    if (object.contains(configs::checksum_member) && object[configs::checksum_member].is_number_unsigned())
        f.checksum = object[configs::checksum_member].get<std::uint32_t>();
    return f;
}

void check_settings_folder(CheckedRecipe& c, const procedures::LoaderShape& shape, const fs::path& folder) {
    if (!fs::is_directory(folder)) {
        add_problem(c, folder, "no such folder");
        return;
    }
    // The scan is the loaders' own, so production accepts the same files a window would.
    const procedures::FolderScan scan = procedures::scan_folder(shape, *c.kind, folder.string());
    // A production run takes no chance: a refused file in the folder is an
    // error, even where a window would leave it out and go on.
    for (const procedures::FileChoice& tried : scan.tried)
        if (!tried.outcome) add_problem(c, tried.path, tried.outcome.message());
    for (const procedures::LoaderFile& row : shape.files) {
        // Each row needs exactly one accepted file: none or several is a problem naming the
        // folder.
        const int accepted = scan.accepted.at(row.kind);
        if (accepted == 0) add_problem(c, folder, "holds no valid " + row.kind_text + " file");
        else if (accepted > 1) add_problem(c, folder, "holds more than one " + row.kind_text + " file");
        else if (const procedures::FileChoice* shown = scan.shown(row.kind)) {
            c.settings.push_back(settings_file(row, shown->path));
        }
    }
}

void check_settings_files(CheckedRecipe& c, const procedures::LoaderShape& shape, const std::vector<fs::path>& paths) {
    std::map<configs::FileKind, fs::path> chosen;
    for (const fs::path& path : paths) {
        // The first row whose name pattern the base name holds, as a folder scan decides.
        const procedures::LoaderFile* row = nullptr;
        // A path takes the first row whose name pattern it matches, as a folder scan would decide.
        for (const procedures::LoaderFile& f : shape.files)
            if (!row && configs::name_matches(path.string(), f.kind)) row = &f;
        if (!row) {
            add_problem(c, path, "its name is none of a " + c.kind->name + "'s settings, access or table files");
            continue;
        }
        // A second file for one row is refused, naming the first, which stays chosen.
        if (chosen.count(row->kind)) {
            add_problem(c, path,
                        "a second " + row->kind_text + " file (the first: " + chosen[row->kind].string() + ")");
            continue;
        }
        chosen[row->kind] = path;
    }
    // Going by shape rows, not the recipe's list, stores settings in the loader's row order
    // whatever order the recipe gave.
    for (const procedures::LoaderFile& row : shape.files) {
        const auto path = chosen.find(row.kind);
        if (path == chosen.end()) continue;
        // Each chosen file goes through the loaders' single-file check before being stored.
        const procedures::FileChoice choice = procedures::check_settings_file(row, *c.kind, path->second.string());
        if (choice.outcome) c.settings.push_back(settings_file(row, path->second));
        else add_problem(c, path->second, choice.outcome.message());
    }
}

}  // namespace

std::string file_sha256(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    // A file that cannot be opened throws instead of giving a digest.
    if (!f.open(QIODevice::ReadOnly)) throw configs::os_error(ENOENT, file.string());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the file's bytes from the open QFile.
    hash.addData(&f);
    return hash.result().toHex().toStdString();
}

CheckedRecipe check_recipe(const Recipe& recipe) {
    CheckedRecipe c;
    c.recipe = recipe;
    try {
        c.config = &configs::configuration(recipe.configuration);
        c.kind = &devices::kind_by_id(c.config->kind);
    } catch (const std::exception&) {
        add_problem(c, recipe.file, "no configuration named \"" + recipe.configuration + "\"");
        return c;
    }
    // The bus processor's firmware is checked first, giving firmware its programming order.
    if (recipe.firmware) check_firmware(c, *recipe.firmware, false);
    if (recipe.second_firmware) check_firmware(c, *recipe.second_firmware, true);
    if (!recipe.settings.empty()) {
        const procedures::LoaderShape& shape = procedures::loader_shape(*c.kind);
        // A folder recipe holds the folder as its only settings entry.
        if (recipe.settings_folder) check_settings_folder(c, shape, recipe.settings.front());
        else check_settings_files(c, shape, recipe.settings);
    }
    // A missing backup folder is a problem here, not during a run.
    if (recipe.backup && !fs::is_directory(*recipe.backup)) add_problem(c, *recipe.backup, "no such backup folder");
    return c;
}

}  // namespace production
