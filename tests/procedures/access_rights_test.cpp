/*
 * Tests procedures::AccessRights against the Ze-DAD map: its boxes and bitmap, saving and loading
 * files, which member values are accepted, the table rights that load as one step, files from
 * other kinds, unreadable files, and reading, writing and saving on a simulated device, including
 * a round trip through the settings loader. AccessRightsTest uses a ZeDAD with no link, so only
 * its map is used. The SimDeviceTest tests start a simulated device, and all the tests check
 * errors through the fixture's log capture and write files in temp_dir.
 */
#include "procedures/access_rights.h"

#include "configs/json_file.h"
#include "devices/zedad_map.h"
#include "procedures/settings_loader.h"
#include "tests/procedures/sim_device.h"

#include <gtest/gtest.h>

namespace {

using procedures::AccessBox;
using procedures::AccessRights;
using procedures_test::SimDeviceTest;

// Looks boxes up by member name; a missing member throws out_of_range carrying the name, so the
// test fails loudly.
const AccessBox& box_named(const std::vector<AccessBox>& boxes, const std::string& member) {
    for (const AccessBox& b : boxes)
        if (b.member == member) return b;
    throw std::out_of_range(member);
}

class AccessRightsTest : public SimDeviceTest {
protected:
    devices::ZeDAD zedad;  // no link: only its map
};

TEST_F(AccessRightsTest, BoxesFollowTheMapAndCommandsOnOneCoilShareTheirFlag) {
    AccessRights rights(zedad);
    // There is one box per writable register, plus two for the tables: "ftime table" and then
    // "Energy table".
    ASSERT_EQ(rights.register_boxes().size(), zedad.rw_list.size() + 2);
    EXPECT_EQ(rights.register_boxes().front().label, zedad.rw_list.front()->label);
    EXPECT_EQ(rights.register_boxes()[zedad.rw_list.size()].label, "ftime table");
    EXPECT_EQ(rights.register_boxes().back().label, "Energy table");
    EXPECT_EQ(rights.command_boxes().size(), zedad.cmd_list.size());

    const AccessBox& unlock = box_named(rights.command_boxes(), "UNLOCK_ACCESS");
    ASSERT_TRUE(unlock.bit);
    // UNLOCK_ACCESS and LOCK_ACCESS sit on one coil and share one flag. That flag is bit 128, the
    // first command right, and 128 / 16 = 8 puts it at bit 0 of word 8, hence 0x0001.
    rights.set_flag(*unlock.bit, true);
    EXPECT_TRUE(rights.flag(*box_named(rights.command_boxes(), "LOCK_ACCESS").bit));
    EXPECT_EQ(rights.bitmap()[8], 0x0001);
}

TEST_F(AccessRightsTest, SavedFileLoadsBackIntoEveryFlag) {
    AccessRights saved(zedad);
    int n = 0;
    // Every box with a bit is granted except every third one (n % 3 == 1), so the file holds both
    // true and false values.
    for (const auto* boxes : {&saved.register_boxes(), &saved.command_boxes()})
        for (const AccessBox& b : *boxes)
            if (b.bit && n++ % 3 != 1) saved.set_flag(*b.bit, true);
    const std::string path = (temp_dir / "Ze-DAD Access - mine.json").string();
    ASSERT_TRUE(saved.save_file(path));

    const configs::Json file = configs::read_json_file(path);
    const auto first = file.begin();
    // Members are saved in map order, with the three table members last.
    EXPECT_EQ(first.key(), zedad.rw_list.front()->name + "_ACCESS");
    std::vector<std::string> last_three;
    for (auto it = std::prev(file.end(), 3); it != file.end(); ++it) last_three.push_back(it.key());
    EXPECT_EQ(last_three,
              (std::vector<std::string>{"FTIME_TABLE_ACCESS", "CURRENT_TABLE_ACCESS", "ENERGY_TABLE_ACCESS"}));
    // save_file writes no CHECKSUM; the loader round-trip test signs the file separately.
    EXPECT_FALSE(file.contains("CHECKSUM"));

    AccessRights loaded(zedad);
    ASSERT_TRUE(loaded.load_from(path));
    EXPECT_EQ(loaded.bitmap(), saved.bitmap());
    EXPECT_TRUE(log->messages(logging::ERROR).empty());
}

TEST_F(AccessRightsTest, OnlyTrueFalseZeroOrOneSetAFlag) {
    const struct {
        configs::Json value;  // null: member absent
        bool absent;
        bool flag;            // after the load; the flag was set before
        std::string message;  // empty: none
    } cases[] = {
        {false, false, false, ""},
        {0, false, false, ""},
        {true, false, true, ""},
        {1, false, true, ""},
        {2, false, true, "Set Access registers failed: 'SERIAL_ACCESS' is 2, not true, false, 0 or 1"},
        {-1, false, true, "Set Access registers failed: 'SERIAL_ACCESS' is -1, not true, false, 0 or 1"},
        {0.0, false, true, "Set Access registers failed: 'SERIAL_ACCESS' is 0.0, not true, false, 0 or 1"},
        {"yes", false, true, "Set Access registers failed: 'SERIAL_ACCESS' is \"yes\", not true, false, 0 or 1"},
        {nullptr, false, true, "Set Access registers failed: 'SERIAL_ACCESS' is null, not true, false, 0 or 1"},
        {nullptr, true, true, "Set Access registers failed: 'SERIAL_ACCESS'"},
    };
    // SERIAL's right sits at the bit numbered by its register address.
    const int serial_bit = zedad.find_register("SERIAL").address;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        AccessRights rights(zedad);
        configs::Json file = rights.to_file();
        if (c.absent) file.erase("SERIAL_ACCESS");
        else file["SERIAL_ACCESS"] = c.value;
        // The flag is set before each load, so a rejected value visibly leaves it true. load_file
        // returns the number of members that failed.
        rights.set_flag(serial_bit, true);
        log->records.clear();

        EXPECT_EQ(rights.load_file(file), c.message.empty() ? 0 : 1);
        EXPECT_EQ(rights.flag(serial_bit), c.flag);
        EXPECT_EQ(log->messages(logging::ERROR),
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(AccessRightsTest, TableFlagsLoadAsOneStepAndTheCurrentTableMemberComesFirst) {
    AccessRights rights(zedad);
    // A file with every member granted, as the starting point for each case below.
    const configs::Json all_granted = [&] {
        configs::Json f = rights.to_file();
        for (auto& [member, value] : f.items()) value = true;
        return f;
    }();

    configs::Json file = all_granted;
    file.erase("FTIME_TABLE_ACCESS");
    file.erase("CURRENT_TABLE_ACCESS");
    EXPECT_EQ(rights.load_file(file), 1);
    // With both flash-time members missing, 192 stays clear, and so does 193 even though
    // ENERGY_TABLE_ACCESS is true: the table rights load together or not at all.
    EXPECT_FALSE(rights.flag(192));
    EXPECT_FALSE(rights.flag(193)) << "the energy flag waits for the flash-time one";
    EXPECT_EQ(log->messages(logging::ERROR).back(), "Set Access registers failed: 'FTIME_TABLE_ACCESS'");

    file = all_granted;
    file.erase("ENERGY_TABLE_ACCESS");
    // Only the energy member is missing, so 192 is set but 193 is not, and one failure is counted.
    EXPECT_EQ(rights.load_file(file), 1);
    EXPECT_TRUE(rights.flag(192));
    EXPECT_FALSE(rights.flag(193));

    // A file for the current table's loader names the right after its table;
    // that name wins over the flash-time table's.
    file = all_granted;
    file["FTIME_TABLE_ACCESS"] = true;
    file["CURRENT_TABLE_ACCESS"] = false;
    // CURRENT_TABLE_ACCESS false beats FTIME_TABLE_ACCESS true: 192 ends clear, with no failure
    // counted.
    EXPECT_EQ(rights.load_file(file), 0);
    EXPECT_FALSE(rights.flag(192));
}

TEST_F(AccessRightsTest, AFileOfAnotherKindReportsWhatItLacksAndSetsTheRest) {
    AccessRights rights(zedad);
    configs::Json file = rights.to_file();
    for (auto& [member, value] : file.items()) value = true;
    file.erase("SERIAL_ACCESS");
    file.erase("FLASH_ACCESS");
    file["HT_RESET_ACCESS"] = true;  // a member no box reads

    // The unknown HT_RESET_ACCESS member is ignored; only the two missing members count.
    EXPECT_EQ(rights.load_file(file), 2);
    EXPECT_EQ(log->messages(logging::ERROR), (std::vector<std::string>{"Set Access registers failed: 'SERIAL_ACCESS'",
                                                                       "Set Access registers failed: 'FLASH_ACCESS'"}));
    // A missing member leaves its flag as it was, here the cleared state of a fresh AccessRights.
    EXPECT_FALSE(rights.flag(zedad.find_register("SERIAL").address));
    EXPECT_TRUE(rights.flag(zedad.find_register("DATE_CODE").address));
    EXPECT_TRUE(rights.flag(192));
}

TEST_F(AccessRightsTest, ACommandBeyondTheCommandRightsIsBoundToNoFlag) {
    // A kind whose last command sits on coil 64, where bit 128 + coil would
    // be the flash-time table's right.
    devices::DeviceKind kind = devices::zedad_kind();
    // Coil 64 would map to bit 128 + 64 = 192, the flash-time table's right.
    kind.commands.emplace_back("LINK_CORRUPT_CRC", "Link Corrupt CRC", 64, "ON", std::nullopt, "FACTORY");
    devices::Device device(kind, nullptr, 1, std::nullopt);
    AccessRights rights(device);
    const AccessBox& link_box = box_named(rights.command_boxes(), "LINK_CORRUPT_CRC_ACCESS");
    EXPECT_FALSE(link_box.bit);

    configs::Json file = rights.to_file();
    EXPECT_EQ(file["LINK_CORRUPT_CRC_ACCESS"], false);
    // Setting the unbound member true must not reach bit 192.
    file["LINK_CORRUPT_CRC_ACCESS"] = true;
    file["FTIME_TABLE_ACCESS"] = false;
    EXPECT_EQ(rights.load_file(file), 0);
    EXPECT_FALSE(rights.flag(192));
    file.erase("LINK_CORRUPT_CRC_ACCESS");
    // Removing it causes no failure, because no bit is read from it.
    EXPECT_EQ(rights.load_file(file), 0) << "its member is not looked for";
}

TEST_F(AccessRightsTest, UnreadableFilesChangeNothing) {
    AccessRights rights(zedad);
    // Bit 5 gives 1 << 5 = 0x20 in word 0, the only nonzero word of the 16 in the bitmap checked
    // below.
    rights.set_flag(5, true);
    const auto not_json = temp_dir / "not json.json";
    configs::write_text_file(not_json.string(), "{\"SERIAL_ACCESS\": tru");
    const auto array = write_file("array.json", configs::Json::array({1, 2}));
    // The three files are malformed JSON, a JSON array and a missing file. Each must log exactly
    // one "Load from file failed" error and leave the bitmap unchanged.
    for (const auto& path : {not_json, array, temp_dir / "missing.json"}) {
        SCOPED_TRACE(path);
        log->records.clear();
        EXPECT_FALSE(rights.load_from(path.string()));
        ASSERT_EQ(log->messages(logging::ERROR).size(), 1u);
        EXPECT_EQ(log->messages(logging::ERROR)[0].rfind("Load from file failed: ", 0), 0u);
        EXPECT_EQ(rights.bitmap(), (std::vector<std::uint16_t>{0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(SimDeviceTest, AccessWritesNeedAnUnlockedDeviceAndSaveKeepsThem) {
    start_device();
    AccessRights rights(device());
    ASSERT_TRUE(rights.read(device()));
    EXPECT_EQ(rights.bitmap(), simulator().access_bitmap());
    const std::vector<std::uint16_t> before = rights.bitmap();

    // Toggling 192 guarantees a change that a successful write would show.
    rights.set_flag(192, !rights.flag(192));
    // The device is still locked, so the write fails and the simulator's bitmap stays as before.
    EXPECT_FALSE(rights.write(device()));
    EXPECT_EQ(simulator().access_bitmap(), before);
    ASSERT_EQ(log->messages(logging::ERROR).size(), 1u);
    EXPECT_EQ(log->messages(logging::ERROR)[0].rfind("Modbus write registers failed: ", 0), 0u);

    // Unlocking with the test key lets the write through; save then copies the rights into the
    // simulator's saved bitmap.
    device().execute_cmd("UNLOCK", procedures_test::test_key);
    ASSERT_TRUE(rights.write(device()));
    ASSERT_TRUE(rights.save(device()));
    EXPECT_EQ(simulator().saved_access_bitmap(), rights.bitmap());

    // With the simulator stopped, the read fails and must not overwrite the flags in memory.
    simulator().stop();
    log->records.clear();
    EXPECT_FALSE(rights.read(device()));
    EXPECT_EQ(rights.bitmap(), simulator().saved_access_bitmap()) << "a failed read keeps the flags";
    ASSERT_EQ(log->messages(logging::ERROR).size(), 1u);
    EXPECT_EQ(log->messages(logging::ERROR)[0].rfind("Modbus read registers failed: ", 0), 0u);
}

TEST_F(SimDeviceTest, CurrentTableRightSurvivesEditorSignLoaderRoundTrip) {
    start_device();
    AccessRights rights(device());
    rights.set_flag(192, true);
    rights.set_flag(*box_named(rights.command_boxes(), "FLASH_ACCESS").bit, true);
    const auto path = temp_dir / "Ze-DAD Access - edited.json";
    ASSERT_TRUE(rights.save_file(path.string()));
    // The file is signed before the loader opens it.
    sign(path);

    procedures::SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    ASSERT_TRUE(loader.open_file(configs::FileKind::Access, path.string()).outcome);
    ASSERT_TRUE(loader.write_file(configs::FileKind::Access).outcome);
    EXPECT_EQ(simulator().saved_access_bitmap(), rights.bitmap());
    // Bit 192 is bit 0 of word 12 (192 / 16 = 12), so the flash-time table right survives editor,
    // signing and loader.
    EXPECT_EQ(simulator().saved_access_bitmap()[12] & 1, 1);
}

}  // namespace
