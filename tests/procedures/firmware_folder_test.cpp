// The search of a firmware folder for one file of each processor, and the
// pace of a transfer.
#include "procedures/firmware_folder.h"
#include "procedures/transfer_pace.h"

#include "tests/devices/test_support.h"

#include "sim/hex_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Fixture for the folder search: each test gets a fresh folder from mkdtemp, which TearDown
// removes whole, and a ScopedLog so tests can check what the search logged.
class FirmwareFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char name[] = "/tmp/firmware_folder_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { fs::remove_all(root); }

    // Writes each line followed by a newline, creating any missing parent folders first, so a test
    // can place a file at any depth. It returns the full path.
    std::string put(const std::string& name, const std::vector<std::string>& lines) {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path);
        for (const std::string& l : lines) out << l << "\n";
        return path.string();
    }

    // The search with the real file check, and what it accepted per side.
    procedures::FolderFirmware search() {
        // Cleared on each call, so a second search in the same test shows only what that search
        // accepted.
        loaded.clear();
        return procedures::find_firmware_files(
            root.string(),
            [this](const procedures::FirmwareSide& side, const std::string& path) {
                // The side is recorded only after read_firmware has run on the path, so loaded
                // lists the files whose read went through, in the order the search offered them.
                procedures::read_firmware(path);
                // Entries are "<kind> <path relative to root>", so tests can compare them with
                // fixed lists that do not depend on the temporary folder's name.
                loaded.push_back(side.kind + " " + fs::relative(path, root).string());
            },
            true);
    }

    fs::path root;
    std::vector<std::string> loaded;
    // One valid image shared by every test; the tests build their broken files by altering copies
    // of it.
    const std::vector<std::string> good = sim::make_firmware_hex(256);
    devices_test::ScopedLog log;
};

// Name order decides within each side: a/VuVO_ZU_1.00 beats b/VuVO_ZU_2.00 even though its number
// is lower. notes.txt holds the pattern only in its content, so it is never offered. With both
// sides found, the verdict is "greenyellow".
TEST_F(FirmwareFolderTest, FirstFileOfEachSideInNameOrderWins) {
    put("b/VuVO_ZU_2.00.hex", good);
    put("a/VuVO_ZU_1.00.hex", good);
    put("ReVA_ZE_2.10.hex", good);  // the folder's own files come before its sub-folders
    put("c/ReVA_ZE_3.00.hex", good);
    put("notes.txt", {"VuVO_ZU"});
    const procedures::FolderFirmware found = search();
    // HT comes first because the root's own ReVA_ZE file is visited before any sub-folder is
    // entered.
    EXPECT_EQ(loaded, (std::vector<std::string>{"HT ReVA_ZE_2.10.hex", "BT a/VuVO_ZU_1.00.hex"}));
    EXPECT_EQ(found.bt, (root / "a/VuVO_ZU_1.00.hex").string());
    EXPECT_EQ(procedures::firmware_folder_verdict(found), "greenyellow");
    EXPECT_TRUE(log->has(logging::INFO, "Both BT and HT firmware files loaded successfully"));
    EXPECT_TRUE(log->has(logging::DEBUG, "Found BT firmware: " + (root / "a/VuVO_ZU_1.00.hex").string()));
}

// ReVA_ZE_2.10.HEX is skipped for its upper-case extension, so only BT is found and the verdict is
// "yellow". Once the BT file is removed, nothing is left and the verdict is "red".
TEST_F(FirmwareFolderTest, OnlyLowerCaseHexCountsAndTheVerdictNamesWhatWasFound) {
    put("VuVO_ZU_2.10.hex", good);
    put("ReVA_ZE_2.10.HEX", good);
    const procedures::FolderFirmware found = search();
    EXPECT_TRUE(found.bt);
    EXPECT_FALSE(found.ht);
    EXPECT_EQ(procedures::firmware_folder_verdict(found), "yellow");
    EXPECT_TRUE(log->has(logging::WARNING, "Only BT firmware file found"));

    fs::remove_all(root / "VuVO_ZU_2.10.hex");
    EXPECT_EQ(procedures::firmware_folder_verdict(search()), "red");
    EXPECT_TRUE(log->has(logging::ERROR, "No firmware files found in directory"));
}

// Both names match both patterns. The first file in name order fills BT; the second finds BT
// already taken and fills HT.
TEST_F(FirmwareFolderTest, NameWithBothPatternsIsBtFirstThenHt) {
    put("1_VuVO_ZU+ReVA_ZE.hex", good);
    put("2_VuVO_ZU+ReVA_ZE.hex", good);
    search();
    EXPECT_EQ(loaded, (std::vector<std::string>{"BT 1_VuVO_ZU+ReVA_ZE.hex", "HT 2_VuVO_ZU+ReVA_ZE.hex"}));
}

TEST_F(FirmwareFolderTest, RefusedFileIsLoggedAndTheSearchGoesOn) {
    std::vector<std::string> corrupt = good;
    // Flips the last character of one record, which in a hex line is the checksum, so that record
    // no longer checks.
    corrupt[5].back() = corrupt[5].back() == '0' ? '1' : '0';
    put("a/VuVO_ZU_bad.hex", corrupt);
    // Drops the final line, leaving the file cut short.
    put("a/VuVO_ZU_cut.hex", std::vector<std::string>(good.begin(), good.end() - 1));
    put("b/VuVO_ZU_good.hex", good);
    const procedures::FolderFirmware found = search();
    EXPECT_EQ(found.bt, (root / "b/VuVO_ZU_good.hex").string());
    int failures = 0;
    for (const std::string& m : log->messages(logging::ERROR))
        failures += m.rfind("Failed to load BT firmware: ", 0) == 0;
    // Both broken files sit in a/, which is searched before b/. Each one logs its own failure, and
    // the search still reaches b/VuVO_ZU_good.hex.
    EXPECT_EQ(failures, 2);
}

// loop points back at the root and a_link at sub. Following loop would never end, and following
// a_link would offer sub/ReVA_ZE.hex a second time; loaded holds it once.
TEST_F(FirmwareFolderTest, DirectoryLinksAreNotFollowed) {
    put("sub/ReVA_ZE.hex", good);
    fs::create_directory_symlink(root, root / "sub" / "loop");
    fs::create_directory_symlink(root / "sub", root / "a_link");
    search();  // ends
    EXPECT_EQ(loaded, (std::vector<std::string>{"HT sub/ReVA_ZE.hex"}));
}

TEST(TransferPace, TimeLeftAtThePaceOfTheRecordsWrittenSoFar) {
    using Clock = procedures::TransferPace::Clock;
    const Clock::time_point t0{};
    // Turns seconds after t0 into a time point of the pace's own clock, so each report time is
    // exact.
    const auto at = [&](double s) {
        return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    // Worked cases: 10 records in 2 s is 5 per second, and 89 left takes 17.8 s, shown as 0:18. 50
    // records in 60 s with 150 left takes 180 s, shown as 3:00. Once written reaches total, the
    // text gives the elapsed 61.4 s as 1:01.
    const struct {
        std::vector<std::pair<std::size_t, double>> reports;  // written, seconds
        std::size_t total;
        std::string text;
        // clang-format off
    } cases[] = {
        {{}, 100, ""},
        {{{1, 5.0}}, 100, ""},                         // the first report only starts the clock
        {{{1, 5.0}, {11, 7.0}}, 100, "about 0:18 left"},  // 10 records in 2 s, 89 to go
        {{{1, 0.0}, {51, 60.0}}, 201, "about 3:00 left"},
        {{{1, 0.0}, {100, 61.4}}, 100, "done in 1:01"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A fresh pace for each case, so no clock start or rate carries over from the case before.
        procedures::TransferPace pace;
        for (const auto& [written, seconds] : c.reports) pace.update(written, c.total, at(seconds));
        EXPECT_EQ(pace.text(), c.text) << c.reports.size() << " reports of " << c.total;
    }
    // Negative seconds show as 0:00. 3599.6 rounds to 3600, which is shown as 60:00, with minutes
    // not wrapped into hours.
    EXPECT_EQ(procedures::minutes_seconds(-3), "0:00");
    EXPECT_EQ(procedures::minutes_seconds(3599.6), "60:00");
}

}  // namespace
