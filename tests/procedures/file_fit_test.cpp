// Files checked against the device kind they are loaded for: every kind
// takes its own settings, access rights and table files and refuses every
// other kind's, whether they come from examples/ or are written here by the
// backup and the access rights editor.
#include "procedures/file_fit.h"

#include "configs/file_kinds.h"
#include "configs/json_file.h"
#include "devices/device.h"
#include "devices/kinds.h"
#include "procedures/access_rights.h"
#include "procedures/backup_files.h"
#include "procedures/table_shapes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using configs::FileKind;
using configs::Json;
using Misfit = procedures::FileFit::Misfit;

const devices::DeviceKind& kind(const std::string& id) { return devices::kind_by_id(id); }

// The example file of that kind in the kind's folder under examples/, with
// its CHECKSUM member (which is not one of the members checked).
struct Example {
    fs::path path;
    Json object;
};
Example example(const devices::DeviceKind& of, FileKind file_kind) {
    for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / of.id))
        if (configs::name_matches(entry.path().string(), file_kind))
            return {entry.path(), configs::read_json_file(entry.path().string())};
    ADD_FAILURE() << "no " << configs::name_pattern(file_kind) << "example for the " << of.name;
    return {};
}

// The settings and access rights files a kind's own tools write: a backup's
// and the access rights editor's.
std::vector<std::pair<std::string, Json>> written_files(const devices::DeviceKind& of, FileKind file_kind) {
    const devices::Device device(of, nullptr, 1, std::nullopt);
    if (file_kind == FileKind::Settings) {
        std::map<long, std::uint16_t> words;
        for (const devices::Register* reg : device.rw_list) words[reg->address] = 1;
        return {{"backup", procedures::settings_object(device, words)}};
    }
    const std::vector<std::uint16_t> bitmap(static_cast<std::size_t>(device.access_size), 0xFFFF);
    return {{"backup", procedures::access_object(device, procedures::kind_table_rights(of), bitmap)},
            {"access editor", procedures::AccessRights(device).to_file()}};
}

TEST(FileFit, SettingsAndAccessFilesFitTheirOwnKindOnly) {
    for (const FileKind file_kind : {FileKind::Settings, FileKind::Access}) {
        for (const devices::DeviceKind* made_for : devices::all_kinds()) {
            auto files = written_files(*made_for, file_kind);
            const Example ex = example(*made_for, file_kind);
            files.emplace_back(ex.path.filename().string(), ex.object);
            for (const auto& [name, file] : files) {
                for (const devices::DeviceKind* loaded_on : devices::all_kinds()) {
                    SCOPED_TRACE(name + " of the " + made_for->name + " on the " + loaded_on->name);
                    const procedures::FileFit fit = procedures::file_fit(file, file_kind, *loaded_on);
                    EXPECT_EQ(static_cast<bool>(fit), made_for == loaded_on) << fit.detail;
                    if (made_for != loaded_on) continue;
                    // A file of the kind that lacks a member still fits: the
                    // member is reported and not written.
                    Json partial = file;
                    partial.erase(partial.begin());
                    EXPECT_TRUE(procedures::file_fit(partial, file_kind, *loaded_on));
                }
            }
        }
    }
}

TEST(FileFit, TheRefusalNamesTheFileTheKindAndTheFirstMisfits) {
    const struct {
        const char* made_for;
        FileKind file_kind;
        const char* loaded_on;
        Misfit misfit;
        const char* refusal;
    } cases[] = {
        {"zedad", FileKind::Settings, "rize2", Misfit::unknown_members,
         "Ze-DAD Settings - example.json does not fit a Ri-ZE 2.x: CONTINUOUS_MODE, TRIGGER_MODE, FTIME[0], "
         "…"},
        // Nothing a Ri-ZE 2.x lacks, but many members it has.
        {"morvane", FileKind::Settings, "rize2", Misfit::another_kinds_members,
         "Morvane Settings - example.json does not fit a Ri-ZE 2.x: it holds a Morvane's members and lacks VIN_MIN, "
         "VIN_MAX, MAX_CURRENT, …"},
        {"morvane", FileKind::Access, "rize2", Misfit::another_kinds_members,
         "Morvane Access - example.json does not fit a Ri-ZE 2.x: it holds a Morvane's members and lacks "
         "VIN_MIN_ACCESS, VIN_MAX_ACCESS, MAX_CURRENT_ACCESS, …"},
        {"rize2", FileKind::Settings, "rize1", Misfit::unknown_members,
         "Ri-ZE Settings - example.json does not fit a Ri-ZE 1.x: POWER_LIMITS, MAX_CURRENT, HT_START_TIMEOUT, …"},
    };
    for (const auto& c : cases) {
        const Example ex = example(kind(c.made_for), c.file_kind);
        const procedures::FileFit fit = procedures::file_fit(ex.object, c.file_kind, kind(c.loaded_on));
        EXPECT_EQ(fit.misfit, c.misfit) << c.refusal;
        EXPECT_EQ(fit.refusal(ex.path.string()), c.refusal);
    }
}

// Tables: the kind must keep the table, the members must be its cells, and
// an energy table's energies must be the kind's. The Ri-ZE kinds count them
// in J/100 and the Morvane in joules: a Ri-ZE table asks a Morvane for a
// hundred times its energies, while a Morvane table reads on a Ri-ZE as
// small but possible energies.
TEST(FileFit, TableFilesNeedTheTableItsCellsAndEnergiesTheKindCanGive) {
    const Json current = example(kind("zedad"), FileKind::CurrentTable).object;
    const Json ftime = example(kind("rize2"), FileKind::FtimeTable).object;
    const Json rize_energy = example(kind("rize2"), FileKind::EnergyTable).object;
    const Json morvane_energy = example(kind("morvane"), FileKind::EnergyTable).object;
    Json one_too_high = morvane_energy;
    one_too_high["ENERGY_15"] = 201;

    const struct {
        const char* name;
        const Json& file;
        FileKind file_kind;
        Misfit zedad, rize2, rize1, morvane;
    } cases[] = {
        {"current table", current, FileKind::CurrentTable, Misfit::none, Misfit::no_such_table, Misfit::no_such_table,
         Misfit::no_such_table},
        {"flash-time table", ftime, FileKind::FtimeTable, Misfit::no_such_table, Misfit::none, Misfit::none,
         Misfit::no_such_table},
        {"Ri-ZE energy table", rize_energy, FileKind::EnergyTable, Misfit::no_such_table, Misfit::none, Misfit::none,
         Misfit::energies_too_high},
        {"Morvane energy table", morvane_energy, FileKind::EnergyTable, Misfit::no_such_table, Misfit::none,
         Misfit::none, Misfit::none},
        {"one energy above 200 J", one_too_high, FileKind::EnergyTable, Misfit::no_such_table, Misfit::none,
         Misfit::none, Misfit::energies_too_high},
        {"current table named an energy table", current, FileKind::EnergyTable, Misfit::no_such_table,
         Misfit::unknown_members, Misfit::unknown_members, Misfit::unknown_members},
        {"flash-time table named an energy table", ftime, FileKind::EnergyTable, Misfit::no_such_table,
         Misfit::unknown_members, Misfit::unknown_members, Misfit::unknown_members},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<const char*, Misfit> expected[] = {
            {"zedad", c.zedad}, {"rize2", c.rize2}, {"rize1", c.rize1}, {"morvane", c.morvane}};
        for (const auto& [id, misfit] : expected)
            EXPECT_EQ(procedures::file_fit(c.file, c.file_kind, kind(id)).misfit, misfit) << id;
    }
    EXPECT_EQ(procedures::file_fit(rize_energy, FileKind::EnergyTable, kind("morvane")).refusal("ET - a.json"),
              "ET - a.json does not fit a Morvane: ENERGY_0, ENERGY_1, ENERGY_2, … above 200 J");
    EXPECT_EQ(procedures::file_fit(one_too_high, FileKind::EnergyTable, kind("morvane")).members,
              std::vector<std::string>{"ENERGY_15"});
    EXPECT_EQ(procedures::file_fit(current, FileKind::CurrentTable, kind("rize2")).refusal("CT - a.json"),
              "CT - a.json does not fit a Ri-ZE 2.x: it keeps no current table");
}

// What the energy check relies on, for every kind that keeps an energy table.
TEST(FileFit, EveryKindWithAnEnergyTableSaysWhichEnergiesItGives) {
    for (const devices::DeviceKind* k : devices::all_kinds()) {
        SCOPED_TRACE(k->name);
        const auto tables = procedures::kind_tables(*k);
        if (std::find(tables.begin(), tables.end(), &procedures::energy_table_shape()) == tables.end()) continue;
        EXPECT_NO_THROW(procedures::file_fit(Json::object(), FileKind::EnergyTable, *k));
        EXPECT_GT(k->max_flash_energy, 0);
    }
}

}  // namespace
