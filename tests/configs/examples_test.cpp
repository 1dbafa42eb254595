// The example files of examples/ (one folder per device kind) are what a
// technician starts from: they must verify and name exactly what the
// driver of their kind writes.
#include "configs/dict_auth.h"
#include "configs/file_kinds.h"
#include "configs/json_file.h"

#include "devices/mv_device.h"
#include "devices/rize_device.h"
#include "devices/rize_device_1x.h"
#include "devices/zedad_device.h"

#include <gtest/gtest.h>

using configs::FileKind;
using configs::Json;

namespace {

// Each device kind has its own examples folder; load() reads from the Ze-DAD one unless the caller
// gives another.
const std::string folder = EXAMPLES_DIR "/zedad/";
const std::string rize2_folder = EXAMPLES_DIR "/rize2/";

// The name goes through check_file_name for the given kind before the file is read through
// load_json_file with DEV_PRIVATE_KEY. An exception from either call fails the test before its
// assertions run.
Json load(const std::string& name, FileKind kind, const std::string& in = folder) {
    configs::check_file_name(in + name, kind);
    return configs::load_json_file(in + name, DEV_PRIVATE_KEY);
}

// Returns the names in the order items() yields them, so comparing this list with a driver's list
// checks order as well as spelling.
std::vector<std::string> member_names(const Json& doc) {
    std::vector<std::string> names;
    for (const auto& [name, value] : doc.items()) names.push_back(name);
    return names;
}

// Every member must be an integer from 0 to highest: 65535 for register words, 1 for access flags.
// ASSERT_TRUE returns from this helper at the first non-integer, so get<long>() is not reached for
// a string or a float.
void expect_words(const Json& doc, int highest) {
    for (const auto& [name, value] : doc.items()) {
        ASSERT_TRUE(value.is_number_integer()) << name;
        EXPECT_GE(value.get<long>(), 0) << name;
        EXPECT_LE(value.get<long>(), highest) << name;
    }
}

}  // namespace

TEST(Examples, SettingsNameEveryReadWriteRegister) {
    const Json doc = load("Ze-DAD Settings - example.json", FileKind::Settings);
    const devices::ZeDAD device;
    std::vector<std::string> expected;
    // The expected names come straight from rw_list. A register added to the driver without the
    // example being updated, or listed in another order, fails here.
    for (const auto* reg : device.rw_list) expected.push_back(reg->name);
    EXPECT_EQ(member_names(doc), expected);
    expect_words(doc, 65535);
}

TEST(Examples, AccessNamesRegistersCommandsAndTable) {
    const Json doc = load("Ze-DAD Access - example.json", FileKind::Access);
    const devices::ZeDAD device;
    std::vector<std::string> expected;
    // The access file lists every register, then every command, each with the _ACCESS suffix, then
    // one flag for the current table. Every value must be 0 or 1.
    for (const auto* reg : device.rw_list) expected.push_back(reg->name + "_ACCESS");
    for (const auto& cmd : device.cmd_list) expected.push_back(cmd.name + "_ACCESS");
    expected.push_back("CURRENT_TABLE_ACCESS");
    EXPECT_EQ(member_names(doc), expected);
    expect_words(doc, 1);
}

TEST(Examples, CurrentTableInTableOrder) {
    const Json doc = load("Ze-DAD CT - example.json", FileKind::CurrentTable);
    std::vector<std::string> expected;
    // There are 12 rows of three members, taken row by row: CURRENT_0, MAX_FREQUENCY_0,
    // MAX_FTIME_0, CURRENT_1 and so on, 36 names in all.
    for (int j = 0; j < 12; ++j)
        for (const char* value : {"CURRENT_", "MAX_FREQUENCY_", "MAX_FTIME_"})
            expected.push_back(value + std::to_string(j));
    EXPECT_EQ(member_names(doc), expected);
    // When both checks pass, the driver's current_size equals those 36 members.
    EXPECT_EQ(static_cast<int>(doc.size()), devices::ZeDAD().current_size);
    expect_words(doc, 65535);
}

TEST(Examples, RiZE2FilesNameWhatItsDriverWrites) {
    const devices::rize_device::RiZE device;
    std::vector<std::string> settings, rights;
    for (const auto* reg : device.rw_list) settings.push_back(reg->name);
    for (const auto* reg : device.rw_list) rights.push_back(reg->name + "_ACCESS");
    for (const auto& cmd : device.cmd_list) rights.push_back(cmd.name + "_ACCESS");
    // Ri-ZE 2 access files end with two table flags, where the Ze-DAD file has a single current
    // table flag.
    rights.insert(rights.end(), {"FTIME_TABLE_ACCESS", "ENERGY_TABLE_ACCESS"});
    std::vector<std::string> energy, ftime;
    // There are 16 energy rows of four members each, 64 names in row order.
    for (int j = 0; j < 16; ++j)
        for (const char* value : {"ENERGY_", "START_FTIME_", "MIN_FTIME_", "MAX_FTIME_"})
            energy.push_back(value + std::to_string(j));
    // The ftime table has 16 × 32 = 512 members named like "E3 U17". All U values of E0 come
    // first, then those of E1.
    for (int e = 0; e < 16; ++e)
        for (int u = 0; u < 32; ++u) ftime.push_back("E" + std::to_string(e) + " U" + std::to_string(u));

    const Json access = load("Ri-ZE Access - example.json", FileKind::Access, rize2_folder);
    EXPECT_EQ(member_names(access), rights);
    expect_words(access, 1);
    // Any command whose access is FACTORY must be denied, with a value of 0, in the example.
    for (const auto& cmd : device.cmd_list)
        if (cmd.access == "FACTORY") {
            EXPECT_EQ(access[cmd.name + "_ACCESS"], 0) << cmd.name << " has no right bit";
        }
    EXPECT_EQ(member_names(load("Ri-ZE Settings - example.json", FileKind::Settings, rize2_folder)), settings);
    const Json et = load("Ri-ZE ET - example.json", FileKind::EnergyTable, rize2_folder);
    EXPECT_EQ(member_names(et), energy);
    // Within each of the 16 energy rows, MIN_FTIME must not exceed START_FTIME, and START_FTIME
    // must not exceed MAX_FTIME.
    for (int j = 0; j < 16; ++j) {
        const auto n = std::to_string(j);
        EXPECT_LE(et["MIN_FTIME_" + n], et["START_FTIME_" + n]);
        EXPECT_LE(et["START_FTIME_" + n], et["MAX_FTIME_" + n]);
    }
    const Json ft = load("Ri-ZE FT - example.json", FileKind::FtimeTable, rize2_folder);
    EXPECT_EQ(member_names(ft), ftime);
    expect_words(ft, 65535);
}

// Written by Python's json module: the program's writer gives the same bytes,
// so signing them again changes nothing.
TEST(Examples, ProgramWriterReproducesTheFiles) {
    // The list covers every example file of both folders, Settings, Access and the tables alike.
    for (const std::string& name :
         {folder + "Ze-DAD Settings - example.json", folder + "Ze-DAD Access - example.json",
          folder + "Ze-DAD CT - example.json", rize2_folder + "Ri-ZE Settings - example.json",
          rize2_folder + "Ri-ZE Access - example.json", rize2_folder + "Ri-ZE ET - example.json",
          rize2_folder + "Ri-ZE FT - example.json"}) {
        const std::string text = configs::read_text_file(name);
        // Any difference in spacing, escapes, number form or member order shows up as a string
        // mismatch, reported with the file's name.
        EXPECT_EQ(configs::editor_text(configs::parse_json(text)), text) << name;
    }
}

TEST(Examples, DevelopmentBuildsVerifyThemWithTheirOwnKey) {
    // The test is skipped when the build uses release keys. Otherwise the key the program uses
    // must be the development key the examples are loaded with.
    if (!build_keys::development) GTEST_SKIP() << "release keys: examples are signed for development";
    EXPECT_EQ(configs::PRIVATE_KEY, DEV_PRIVATE_KEY);
}

// The Ri-ZE 1.x and Morvane files name exactly what their drivers write,
// and every table in the tube layout.
TEST(Examples, TubeKindFilesNameWhatTheirDriverWrites) {
    // Both drivers are declared outside the loop because each Case holds only a reference to one.
    const devices::rize_device_1x::RiZE rize1;
    const devices::MV morvane;
    // ftime_table says whether the kind has an FT example; the Morvane case has none.
    struct Case {
        const devices::Device& device;
        std::string folder, prefix;
        bool ftime_table;
    };
    // These are the same checks as in the Ri-ZE 2 test, except that the ET and FT tables are
    // checked by member count against energy_size and ftime_size rather than name by name.
    for (const Case& c : {Case{rize1, EXAMPLES_DIR "/rize1/", "Ri-ZE ", true},
                          Case{morvane, EXAMPLES_DIR "/morvane/", "Morvane ", false}}) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> settings, rights;
        for (const auto* reg : c.device.rw_list) settings.push_back(reg->name);
        for (const auto* reg : c.device.rw_list) rights.push_back(reg->name + "_ACCESS");
        for (const auto& cmd : c.device.cmd_list) rights.push_back(cmd.name + "_ACCESS");
        rights.insert(rights.end(), {"FTIME_TABLE_ACCESS", "ENERGY_TABLE_ACCESS"});
        EXPECT_EQ(member_names(load(c.prefix + "Settings - example.json", FileKind::Settings, c.folder)), settings);
        const Json access = load(c.prefix + "Access - example.json", FileKind::Access, c.folder);
        EXPECT_EQ(member_names(access), rights);
        expect_words(access, 1);
        const Json et = load(c.prefix + "ET - example.json", FileKind::EnergyTable, c.folder);
        EXPECT_EQ(static_cast<int>(et.size()), c.device.energy_size);
        // Each energy row must keep MIN_FTIME ≤ START_FTIME ≤ MAX_FTIME, as for Ri-ZE 2.
        for (int j = 0; j < 16; ++j) {
            const auto n = std::to_string(j);
            EXPECT_LE(et["MIN_FTIME_" + n], et["START_FTIME_" + n]);
            EXPECT_LE(et["START_FTIME_" + n], et["MAX_FTIME_" + n]);
        }
        if (c.ftime_table) {
            const Json ft = load(c.prefix + "FT - example.json", FileKind::FtimeTable, c.folder);
            EXPECT_EQ(static_cast<int>(ft.size()), c.device.ftime_size);
        }
        // The byte-for-byte round trip is checked here for Settings, Access and ET; the FT file is
        // not included.
        for (const char* kind : {"Settings", "Access", "ET"}) {
            const std::string text = configs::read_text_file(c.folder + c.prefix + kind + " - example.json");
            EXPECT_EQ(configs::editor_text(configs::parse_json(text)), text) << kind;
        }
    }
}
