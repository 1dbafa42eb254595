// The example files of examples/zedad/ are what a technician starts from:
// they must verify and name exactly what the Ze-DAD driver writes.
#include "configs/dict_auth.h"
#include "configs/file_kinds.h"
#include "configs/json_file.h"

#include "devices/zedad_device.h"

#include <gtest/gtest.h>

using configs::FileKind;
using configs::Json;

namespace {

const std::string folder = EXAMPLES_DIR "/zedad/";

Json load(const std::string& name, FileKind kind) {
    configs::check_file_name(folder + name, kind);
    return configs::load_json_file(folder + name, DEV_PRIVATE_KEY);
}

std::vector<std::string> member_names(const Json& doc) {
    std::vector<std::string> names;
    for (const auto& [name, value] : doc.items()) names.push_back(name);
    return names;
}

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
    for (const auto* reg : device.rw_list) expected.push_back(reg->name);
    EXPECT_EQ(member_names(doc), expected);
    expect_words(doc, 65535);
}

TEST(Examples, AccessNamesRegistersCommandsAndTable) {
    const Json doc = load("Ze-DAD Access - example.json", FileKind::Access);
    const devices::ZeDAD device;
    std::vector<std::string> expected;
    for (const auto* reg : device.rw_list) expected.push_back(reg->name + "_ACCESS");
    for (const auto& cmd : device.cmd_list) expected.push_back(cmd.name + "_ACCESS");
    expected.push_back("CURRENT_TABLE_ACCESS");
    EXPECT_EQ(member_names(doc), expected);
    expect_words(doc, 1);
}

TEST(Examples, CurrentTableInTableOrder) {
    const Json doc = load("Ze-DAD CT - example.json", FileKind::CurrentTable);
    std::vector<std::string> expected;
    for (int j = 0; j < 12; ++j)
        for (const char* value : {"CURRENT_", "MAX_FREQUENCY_", "MAX_FTIME_"})
            expected.push_back(value + std::to_string(j));
    EXPECT_EQ(member_names(doc), expected);
    EXPECT_EQ(static_cast<int>(doc.size()), devices::ZeDAD().current_size);
    expect_words(doc, 65535);
}

// Written by Python's json module: the program's writer gives the same bytes,
// so signing them again changes nothing.
TEST(Examples, ProgramWriterReproducesTheFiles) {
    for (const char* name : {"Ze-DAD Settings - example.json", "Ze-DAD Access - example.json",
                             "Ze-DAD CT - example.json"}) {
        const std::string text = configs::read_text_file(folder + name);
        EXPECT_EQ(configs::editor_text(configs::parse_json(text)), text) << name;
    }
}

TEST(Examples, DevelopmentBuildsVerifyThemWithTheirOwnKey) {
    if (!build_keys::development) GTEST_SKIP() << "release keys: examples are signed for development";
    EXPECT_EQ(configs::PRIVATE_KEY, DEV_PRIVATE_KEY);
}
