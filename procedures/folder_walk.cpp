/*
 * Walks a folder depth-first into one flat list of file paths in a stable order. Each folder is
 * passed to on_folder, then adds its own non-directory entries, and only then descends into its
 * sub-folders in sorted order, all sharing one output vector.
 */
#include "procedures/folder_walk.h"

#include <algorithm>
#include <system_error>

namespace procedures {

namespace {

namespace fs = std::filesystem;

// The folder's own entries, sorted; none when it cannot be listed.
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // An error when opening or advancing ends the listing but keeps the entries already read.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
}

void collect(const fs::path& folder, bool recursive, const std::function<void(const fs::path&)>& on_folder,
             std::vector<fs::path>& files) {
    if (on_folder) on_folder(folder);
    std::vector<fs::path> folders;
    for (const fs::directory_entry& e : sorted_entries(folder)) {
        std::error_code ec;
        // is_directory follows the link, so only links to folders are skipped; a link to a file is
        // listed as a file.
        if (e.is_symlink(ec) && e.is_directory(ec)) continue;
        if (e.is_directory(ec)) folders.push_back(e.path());
        else files.push_back(e.path());
    }
    if (!recursive) return;
    for (const fs::path& f : folders) collect(f, true, on_folder, files);
}

}  // namespace

std::vector<fs::path> files_below(const fs::path& folder, bool recursive,
                                  const std::function<void(const fs::path&)>& on_folder) {
    std::vector<fs::path> files;
    collect(folder, recursive, on_folder, files);
    return files;
}

}  // namespace procedures
