/*
 * Maps each settings-file kind to the pattern that identifies it and checks a path against it.
 * check_file_name builds on name_matches, which strips the folders with base_name and then
 * searches the rest for the kind's pattern.
 */
#include "configs/file_kinds.h"

#include "core/errors.h"

#include <array>
#include <utility>

namespace configs {

namespace {

constexpr std::array<std::pair<FileKind, std::string_view>, 5> patterns{{
    {FileKind::Settings, "Settings - "},
    {FileKind::Access, "Access - "},
    {FileKind::CurrentTable, "CT - "},
    {FileKind::EnergyTable, "ET - "},
    {FileKind::FtimeTable, "FT - "},
}};

}  // namespace

std::string_view name_pattern(FileKind kind) {
    for (const auto& [k, pattern] : patterns)
        if (k == kind) return pattern;
    // Reached only by a value outside the five listed kinds, such as one cast from an integer.
    throw core::ValueError("unknown file kind");
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path ending in '/' gives an empty name, which matches no pattern.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool name_matches(const std::string& path, FileKind kind) {
    return base_name(path).find(name_pattern(kind)) != std::string::npos;
}

void check_file_name(const std::string& path, FileKind kind) {
    if (!name_matches(path, kind))
        throw core::IoError("Json file name does not match expected format (the name must contain \"" +
                            std::string(name_pattern(kind)) + "\")");
}

}  // namespace configs
