// A new folder of files, written whole or not at all. The files go into a
// hidden working folder beside it, each one written and flushed to disk;
// only then is the working folder renamed to its final name, which never
// replaces anything already there. Any failure removes the working folder,
// so that the parent folder is left exactly as it was.
#pragma once
#include <string>
#include <vector>

namespace configs {

struct FolderFile {
    std::string name;  // a plain file name, no folders
    std::string text;
};

// Writes `files` as the new folder `parent`/`name`; when that name is taken,
// as `name (2)`, `name (3)`... Returns the path of the folder made.
// core::IoError with the file system's reason ("[Errno 28] No space left on
// device: '...'") when the parent is missing, not a folder or not writable,
// or when a file cannot be written; core::ValueError for a name that is not
// a plain file name.
std::string write_new_folder(const std::string& parent, const std::string& name, const std::vector<FolderFile>& files);

}  // namespace configs
