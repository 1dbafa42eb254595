// Reading and writing JSON files. Reads fail with the file system's error
// (core::IoError) or the parser's (core::ValueError); writes replace the
// file in one step so that a failure never leaves half a file behind.
#pragma once
#include "configs/json_text.h"
#include "core/errors.h"

#include <string>

namespace configs {

// The file system's error `err` about `path`, as every file operation
// reports it: "[Errno 2] No such file or directory: 'x'".
core::IoError os_error(int err, const std::string& path);

// Whole content of a file; core::IoError "[Errno 2] No such file or directory: 'x'".
std::string read_text_file(const std::string& path);

// Writes `text` to a temporary file beside `path`, then renames it over
// `path`, keeping the permissions of a file it replaces.
void write_text_file(const std::string& path, const std::string& text);

// The editors' layout: four blanks per level, ASCII only, no final line feed.
std::string editor_text(const Json& value);
void write_json_file(const std::string& path, const Json& value);

// read_text_file + parse_json.
Json read_json_file(const std::string& path);

}  // namespace configs
