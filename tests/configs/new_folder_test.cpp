// A folder of files written whole or not at all.
#include "configs/new_folder.h"
#include "core/errors.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using configs::FolderFile;

// The names are sorted so that comparisons do not depend on the directory's iteration order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files larger than `bytes` cannot be written while it lives, as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit, rlim_cur, is lowered; the hard limit stays as saved.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Without ignoring SIGXFSZ, a write past the limit would kill the test process instead of
        // making the write fail with an error.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limits and the handler that was in place before.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(NewFolder, TakesTheNextFreeNameAndNeverReplacesWhatIsThere) {
    configs_test::ScratchDir dir;
    fs::create_directory(dir.path() / "backup");  // empty: a plain rename would replace it
    fs::create_directory(dir.path() / "backup (2)");
    dir.write("backup (2)/kept", "old");

    const std::string made =
        configs::write_new_folder(dir.path().string(), "backup", {{"a.json", "{}"}, {"b.json", "[1]"}});

    // Both backup and "backup (2)" exist, so the new folder takes the next suffix, 3.
    EXPECT_EQ(made, (dir.path() / "backup (3)").string());
    EXPECT_EQ(names_in(made), (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(configs_test::slurp(made + "/b.json"), "[1]");
    // Neither existing folder gains or loses an entry.
    EXPECT_TRUE(names_in(dir.path() / "backup").empty());
    EXPECT_EQ(names_in(dir.path() / "backup (2)"), std::vector<std::string>{"kept"});
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"backup", "backup (2)", "backup (3)"}));
}

TEST(NewFolder, AFailedWriteLeavesTheParentAsItWas) {
    configs_test::ScratchDir dir;
    dir.write("other", "x");
    try {
        // The limit is declared inside try, so it is lifted before the catch block and the checks
        // after it run. "small.json" fits under 100 bytes; "large.json", at 1000 bytes, does not.
        FileSizeLimit full(100);
        configs::write_new_folder(dir.path().string(), "backup",
                                  {{"small.json", "{}"}, {"large.json", std::string(1000, ' ')}});
        FAIL() << "no error";
    } catch (const core::IoError& e) {
        // The error must name the file that could not be written.
        EXPECT_NE(std::string(e.what()).find("large.json"), std::string::npos) << e.what();
    }
    // No half-written folder remains: the parent holds only what it held before.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"other"});
}

TEST(NewFolder, RefusesWhatItCannotMake) {
    configs_test::ScratchDir dir;
    const std::string file = dir.write("file", "x");
    // A missing parent and a parent that is a regular file are both I/O errors.
    EXPECT_THROW(configs::write_new_folder(dir.file("missing"), "backup", {}), core::IoError);
    EXPECT_THROW(configs::write_new_folder(file, "backup", {}), core::IoError);
    // Empty, ".." and a name containing a slash are refused as ValueError, whether given as the
    // folder name or as a file name inside it.
    for (const char* name : {"", "..", "a/b"}) {
        EXPECT_THROW(configs::write_new_folder(dir.path().string(), name, {}), core::ValueError) << name;
        EXPECT_THROW(configs::write_new_folder(dir.path().string(), "backup", {{name, "x"}}), core::ValueError) << name;
    }
    // None of these refusals creates anything in the scratch folder.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"file"});
}

}  // namespace
