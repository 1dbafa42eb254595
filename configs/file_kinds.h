// The five kinds of settings file, told apart by a pattern in the base name.
#pragma once
#include <string>
#include <string_view>

namespace configs {

enum class FileKind { Settings, Access, CurrentTable, EnergyTable, FtimeTable };

// "Settings - ", "Access - ", "CT - ", "ET - ", "FT - ": case-sensitive,
// anywhere in the base name.
std::string_view name_pattern(FileKind kind);

// The name without folders.
std::string base_name(const std::string& path);

bool name_matches(const std::string& path, FileKind kind);

// core::IoError "Json file name does not match expected format" when the
// base name lacks the kind's pattern. Panels call it before opening the file.
void check_file_name(const std::string& path, FileKind kind);

}  // namespace configs
