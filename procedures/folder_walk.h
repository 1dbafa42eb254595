// The files of a folder and of the folders below it, as the folder scans of
// the loaders and the bootloader panels visit them: names in order, each
// folder's files before its sub-folders, directory links never followed (a
// link back up would never end), folders that cannot be listed skipped.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

namespace procedures {

// `on_folder` is told each folder as it is entered; `recursive` false keeps
// to the folder's own files.
std::vector<std::filesystem::path> files_below(const std::filesystem::path& folder, bool recursive = true,
                                               const std::function<void(const std::filesystem::path&)>& on_folder = {});

}  // namespace procedures
