// Settings files and folder scans, without a device.
#include "procedures/settings_files.h"
#include "devices/zedad_map.h"
#include "devices/rize_map.h"

#include "tests/procedures/sim_device.h"

#include "configs/dict_auth.h"
#include "configs/json_file.h"

#include <fstream>

namespace {

using configs::FileKind;
using procedures::FolderVerdict;
using procedures_test::SimDeviceTest;

// Builds on SimDeviceTest only for its scratch folder and its file and signing helpers; no device
// is started.
class SettingsFilesTest : public SimDeviceTest {
protected:
    // A signed file at `name` below the scratch folder.
    std::filesystem::path signed_file(const std::string& name, configs::Json object = {{"SERIAL", 1}}) {
        // The file is signed after it is written, so the signature covers its final content.
        const auto path = write_file(name, object);
        sign(path);
        return path;
    }
    std::string folder(const std::string& name) const { return (temp_dir / name).string(); }
};

TEST_F(SettingsFilesTest, RefusedFilesSayWhy) {
    const auto good = signed_file("Ze-DAD Settings - good.json");
    // Reads the signed file, changes one value, and writes it back unsigned. The stored checksum
    // then no longer matches.
    configs::Json tampered = configs::read_json_file(good.string());
    tampered["SERIAL"] = 2;
    const auto bad_checksum = write_file("Settings - tampered.json", tampered);
    const auto lower_case = signed_file("settings - final.json");
    const auto not_json = temp_dir / "Settings - broken.json";
    // An unterminated object, so the file cannot be parsed as JSON.
    std::ofstream(not_json) << "{\"A\": ";
    const procedures::LoaderFile& settings = procedures::loader_shape(devices::zedad_kind()).file(FileKind::Settings);
    const devices::DeviceKind& zedad = devices::zedad_kind();

    const procedures::FileChoice accepted = procedures::check_settings_file(settings, zedad, good.string());
    EXPECT_TRUE(accepted.outcome);
    EXPECT_EQ(accepted.object, (configs::Json{{"SERIAL", 1}}));

    const struct {
        std::filesystem::path path;
        const char* reason;
    } refused[] = {
        {bad_checksum, "Json file is corrupted (bad checksum)"},
        {lower_case, "Json file name does not match expected format"},
        {temp_dir / "Settings - missing.json", "No such file or directory"},
        {not_json, ""},
    };
    for (const auto& r : refused) {
        const procedures::FileChoice choice = procedures::check_settings_file(settings, zedad, r.path.string());
        EXPECT_FALSE(choice.outcome) << r.path;
        // reported() is true because the refusal was already logged, so the caller need not log it
        // again.
        EXPECT_TRUE(choice.outcome.reported());
        // Each refusal adds an ERROR, and the last one belongs to the file just checked.
        const auto errors = log->messages(logging::ERROR);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind("Error while loading Json file: ", 0), 0u) << errors.back();
        EXPECT_NE(errors.back().find(r.reason), std::string::npos) << errors.back();
    }
}

TEST_F(SettingsFilesTest, FlatScanNeedsExactlyOneFileOfEachKind) {
    const auto& shape = procedures::loader_shape(devices::zedad_kind());
    const devices::DeviceKind& kind = devices::zedad_kind();
    // The signed examples alone make a complete folder.
    copy_signed_examples(temp_dir / "one");
    EXPECT_EQ(procedures::scan_folder(shape, kind, folder("one")).verdict, FolderVerdict::complete);

    copy_signed_examples(temp_dir / "two");
    // A second settings file under another name makes that kind appear twice, so the folder has
    // too many files.
    std::filesystem::copy_file(temp_dir / "one/Ze-DAD Settings - example.json",
                               temp_dir / "two/Line 2 Settings - b.json");
    const procedures::FolderScan two = procedures::scan_folder(shape, kind, folder("two"));
    EXPECT_EQ(two.verdict, FolderVerdict::too_many);
    EXPECT_TRUE(log->has(logging::ERROR, "Too much files found in the selected directory"));
    // Sorted by name: the rows show the last file tried.
    EXPECT_EQ(two.tried.back().path, folder("two") + "/Ze-DAD Settings - example.json");

    // Sub-folders are not searched by the flat scan.
    copy_signed_examples(temp_dir / "deep/below");
    // The files sit only in deep/below; the flat scan looks at deep itself and finds nothing.
    EXPECT_EQ(procedures::scan_folder(shape, kind, folder("deep")).verdict, FolderVerdict::missing);
    EXPECT_TRUE(log->has(logging::ERROR, "No configuration file found in the selected directory"));
}

TEST_F(SettingsFilesTest, ScanThatFindsNothingNamesEachRefusedFileFirst) {
    const auto& shape = procedures::loader_shape(devices::zedad_kind());
    // signed_file creates the file; the tampered copy then overwrites it unsigned, so its checksum
    // fails.
    configs::Json tampered = configs::read_json_file(signed_file("bad/Settings - tampered.json").string());
    tampered["SERIAL"] = 2;
    write_file("bad/Settings - tampered.json", tampered);
    signed_file("bad/settings - lower.json");
    // Truncated JSON under an Access name, refused as unreadable.
    std::ofstream(temp_dir / "bad/Access - broken.json") << "{\"A\": ";
    // Not a .json file, so it is never tried and never appears among the refused.
    std::ofstream(temp_dir / "bad/notes.txt") << "not a configuration";

    EXPECT_EQ(procedures::scan_folder(shape, devices::zedad_kind(), folder("bad")).verdict, FolderVerdict::missing);
    ASSERT_GE(log->records.size(), 2u);
    // The second-to-last record is the WARNING that lists the refused files, logged just before
    // the final ERROR.
    const auto& [level, message] = log->records[log->records.size() - 2];
    EXPECT_EQ(level, logging::WARNING);
    for (const std::string part :
         {"Files refused: ", "Access - broken.json (",
          "Settings - tampered.json (Json file is corrupted (bad checksum))",
          "settings - lower.json (its name contains none of \"Settings - \", \"Access - \", \"CT - \")"})
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    EXPECT_EQ(message.find("notes.txt"), std::string::npos) << message;
    EXPECT_EQ(log->records.back().second, "No configuration file found in the selected directory");
}

TEST_F(SettingsFilesTest, RecursiveScanFindsFilesBelowWithoutFollowingLinks) {
    const auto& shape = procedures::loader_shape(devices::rize2_kind());
    const devices::DeviceKind& kind = devices::rize2_kind();
    signed_file("cfg/Settings - a.json");
    // The name contains both "Access - " and "FT - "; it counts as Access.
    signed_file("cfg/rights/line Access - FT - b.json", {{"SERIAL_ACCESS", 1}});  // both patterns: access wins
    signed_file("cfg/tables/PRESET - A.json", {{"ENERGY_0", 500}});               // an energy table by its name
    signed_file("cfg/tables/deeper/FT - c.json", {{"E0 U0", 40}});
    // A link from deep inside cfg back up to cfg. Following it would scan the same files again.
    std::filesystem::create_directory_symlink(temp_dir / "cfg", temp_dir / "cfg/tables/loop");

    const procedures::FolderScan scan = procedures::scan_folder(shape, kind, folder("cfg"));
    EXPECT_EQ(scan.verdict, FolderVerdict::complete);
    EXPECT_EQ(scan.accepted.at(FileKind::Access), 1);
    EXPECT_EQ(scan.accepted.at(FileKind::EnergyTable), 1);
    EXPECT_EQ(scan.accepted.at(FileKind::FtimeTable), 1);
    // Four tries, one for each real file, so nothing was reached a second time through the link.
    EXPECT_EQ(scan.tried.size(), 4u) << "the link back up is not followed";
    EXPECT_TRUE(log->has(logging::DEBUG, "Exploring directory: " + folder("cfg/tables/deeper")));

    // A second energy table, two levels down, makes that kind appear twice. The recursive scan's
    // message then mentions subdirectories.
    signed_file("cfg/tables/deeper/ET - second.json", {{"ENERGY_0", 500}});
    EXPECT_EQ(procedures::scan_folder(shape, kind, folder("cfg")).verdict, FolderVerdict::too_many);
    EXPECT_TRUE(log->has(logging::ERROR, "Too much files found in the selected directory or subdirectories"));
}

}  // namespace
