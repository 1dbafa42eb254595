/*
 * Tests sign_files and verify_files by calling them directly, with string streams as their output
 * and error streams. Signing rewrites each file in place in a four-space layout with a CHECKSUM
 * member, keeping member order, permissions and symbolic links, and leaves failing files
 * untouched. Verifying writes one line per readable file. The status is 0 when every file
 * succeeds, 1 when any fails and 2 for an empty file list.
 */
#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "configs/sign_tool.h"
#include "core/errors.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sstream>

using configs::Json;

namespace {

// Holds the status and everything the tool wrote to its two streams.
struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun run_tool(int (*tool)(const std::vector<std::string>&, std::ostream&, std::ostream&),
                 const std::vector<std::string>& files) {
    std::ostringstream out, err;
    const int status = tool(files, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace

TEST(SignTool, SignsInPlaceKeepingOrderAndLayout) {
    configs_test::ScratchDir dir;
    // Here CHECKSUM sits between members, one line ends in CRLF, and "A" holds a non-ASCII
    // character as raw UTF-8.
    const auto middle = dir.write("Settings - a.json", "{\"B\": 2, \"CHECKSUM\": 0,\r\n\"A\": \"\xc3\xa9\"}");
    // This file has no CHECKSUM member, keys out of alphabetical order, and a boolean value.
    const auto none = dir.write("Access - b.json", R"({"Z_ACCESS": true, "A_ACCESS": 0})");

    const ToolRun signed_run = run_tool(configs::sign_files, {middle, none});
    EXPECT_EQ(signed_run.status, 0) << signed_run.err;
    // The output stream gets one "signed" line per file, in argument order.
    EXPECT_EQ(signed_run.out, middle + ": signed\n" + none + ": signed\n");

    Json a = configs::read_json_file(middle);
    Json rest = a;
    // The expected checksum is computed from the document as read back, using compute_checksum's
    // default key.
    const auto crc = configs::compute_checksum(rest);
    EXPECT_EQ(configs_test::slurp(middle),
              "{\n    \"B\": 2,\n    \"CHECKSUM\": " + std::to_string(crc) + ",\n    \"A\": \"\\u00e9\"\n}");
    const Json b = configs::read_json_file(none);
    // When the file had no CHECKSUM member, the new one is appended after the existing members.
    EXPECT_EQ(b.back(), b["CHECKSUM"]);  // a new member goes last

    const ToolRun verified = run_tool(configs::verify_files, {middle, none});
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.out, middle + ": valid\n" + none + ": valid\n");
    // A freshly signed file must be accepted by load_json_file.
    EXPECT_NO_THROW(configs::load_json_file(middle));
}

TEST(SignTool, BadFilesAreReportedAndLeftAlone) {
    configs_test::ScratchDir dir;
    const auto broken = dir.write("Settings - broken.json", "{\"A\": 1,");
    const auto array = dir.write("Settings - array.json", "[1, 2]");
    const auto huge = dir.write("Settings - huge.json", "{\"A\": 123456789012345678901234567890}");
    const auto good = dir.write("Settings - good.json", R"({"A": 1})");
    const auto missing = dir.file("Settings - missing.json");

    // The bad files come before the good one. Each failure goes to the error stream prefixed with
    // its path and does not stop the rest, and the status becomes 1.
    const ToolRun r = run_tool(configs::sign_files, {broken, array, missing, huge, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, good + ": signed\n");
    for (const auto& path : {broken, array, missing, huge})
        EXPECT_NE(r.err.find(path + ": "), std::string::npos) << path;
    // The unparseable, non-object and out-of-range files keep their exact bytes, and the missing
    // file is not created.
    EXPECT_EQ(configs_test::slurp(broken), "{\"A\": 1,");
    EXPECT_EQ(configs_test::slurp(array), "[1, 2]");
    EXPECT_EQ(configs_test::slurp(huge), "{\"A\": 123456789012345678901234567890}");
    EXPECT_FALSE(std::filesystem::exists(missing));
    // no temporary files left behind
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

TEST(SignTool, VerifyReportsEachFileAndFailsOnAnyInvalid) {
    configs_test::ScratchDir dir;
    const auto good = dir.write("Settings - good.json", R"({"A": 1})");
    ASSERT_EQ(run_tool(configs::sign_files, {good}).status, 0);
    // A CHECKSUM of 1 does not match the contents, so verification must report that the file
    // changed since it was signed.
    const auto bad = dir.write("Settings - bad.json", R"({"A": 1, "CHECKSUM": 1})");
    const auto unsigned_file = dir.write("Settings - unsigned.json", R"({"A": 1})");
    const auto broken = dir.write("Settings - broken.json", "{");
    const std::string before = configs_test::slurp(bad);

    // Mismatched and unsigned files are reported on the output stream with their reason. The
    // unparseable file goes to the error stream instead, and the checked file is left as it was.
    const ToolRun r = run_tool(configs::verify_files, {good, bad, unsigned_file, broken});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, good + ": valid\n" + bad + ": invalid (bad checksum): changed since it was signed\n" +
                         unsigned_file + ": invalid (bad checksum): not signed (no CHECKSUM member)\n");
    EXPECT_NE(r.err.find(broken + ": "), std::string::npos);
    EXPECT_EQ(configs_test::slurp(bad), before);
}

TEST(SignTool, NoFilesIsAUsageError) {
    // An empty file list gives status 2, distinct from the status 1 of a failed file.
    EXPECT_EQ(run_tool(configs::sign_files, {}).status, 2);
    EXPECT_EQ(run_tool(configs::verify_files, {}).status, 2);
}

TEST(SignTool, RewriteKeepsTheFilePermissions) {
    configs_test::ScratchDir dir;
    const auto path = dir.write("Settings - private.json", R"({"A": 1})");
    namespace fs = std::filesystem;
    // The file is set to owner read and write only; the rewrite must not widen these permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(run_tool(configs::sign_files, {path}).status, 0);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(JsonFile, WriteIntoAMissingFolderFailsWithoutLeftovers) {
    configs_test::ScratchDir dir;
    const auto path = dir.file("no such folder/CT - x.json");
    try {
        configs::write_json_file(path, Json::object());
        ADD_FAILURE() << "written";
    } catch (const core::IoError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // The failed write also leaves no temporary file in the scratch folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SignTool, SignsThroughASymbolicLink) {
    configs_test::ScratchDir dir;
    const auto target = dir.write("Settings - target.json", R"({"A": 1})");
    const auto link = dir.file("Settings - link.json");
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(run_tool(configs::sign_files, {link}).status, 0);
    // The link must still be a link afterwards, and the file it points to must carry a valid
    // signature.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(run_tool(configs::verify_files, {target}).status, 0);
}
