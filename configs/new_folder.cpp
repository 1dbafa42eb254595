#include "configs/new_folder.h"

#include "configs/json_file.h"
#include "core/errors.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace configs {

namespace {

namespace fs = std::filesystem;

constexpr int max_suffix = 999;

bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Makes the entries of `folder` (renamed or created files) durable.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw os_error(errno, folder);
    const int synced = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (synced != 0) throw os_error(err, folder);
}

// A hidden working folder in `parent`, made with the user's usual permissions.
std::string make_working_folder(const fs::path& parent, const std::string& name) {
    for (int n = 0;; ++n) {
        const std::string path =
            (parent / ("." + name + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(n))).string();
        if (::mkdir(path.c_str(), 0777) == 0) return path;
        if (errno != EEXIST || n == max_suffix) throw os_error(errno, parent.string());
    }
}

// Renames `from` to `to` unless `to` exists; false when it does.
bool rename_unless_taken(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw os_error(errno, to);
    // A file system without the no-replace rename: look first (a plain
    // rename would replace an empty folder of that name).
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EEXIST || errno == ENOTEMPTY) return false;
    throw os_error(errno, to);
}

std::string numbered(const std::string& name, int n) { return n == 1 ? name : name + " (" + std::to_string(n) + ")"; }

}  // namespace

std::string write_new_folder(const std::string& parent, const std::string& name, const std::vector<FolderFile>& files) {
    if (!plain_name(name)) throw core::ValueError("Not a plain folder name: '" + name + "'");
    for (const FolderFile& f : files)
        if (!plain_name(f.name)) throw core::ValueError("Not a plain file name: '" + f.name + "'");

    const fs::path parent_path = parent.empty() ? fs::path(".") : fs::path(parent);
    const std::string working = make_working_folder(parent_path, name);
    try {
        for (const FolderFile& f : files) write_text_file((fs::path(working) / f.name).string(), f.text);
        sync_folder(working);
        for (int n = 1; n <= max_suffix; ++n) {
            const std::string target = (parent_path / numbered(name, n)).string();
            if (rename_unless_taken(working, target)) {
                // The folder is complete from here on; making its name
                // durable at once is a courtesy, not a condition.
                try {
                    sync_folder(parent_path.string());
                } catch (const core::IoError&) {}
                return target;
            }
        }
        throw os_error(EEXIST, (parent_path / numbered(name, max_suffix)).string());
    } catch (...) {
        std::error_code ec;
        fs::remove_all(working, ec);
        throw;
    }
}

}  // namespace configs
