// A recipe and every file it names, checked before any device is reached:
// the configuration and its device kind, each firmware file (its name for
// its processor, the whole HEX file), each settings file (name, signature,
// made for the kind) and the backup folder. Nothing is sent. Every problem
// found is listed, each naming its file, so that one check says all.
#pragma once
#include "configs/configuration.h"
#include "configs/file_kinds.h"
#include "devices/device_kind.h"
#include "procedures/firmware_run.h"
#include "production/recipe.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace production {

// One processor's firmware, read and checked whole.
struct FirmwareImage {
    std::string side;  // "BT", "HT", or "firmware" on a kind with one processor
    std::filesystem::path path;
    std::vector<std::string> lines;  // each with its line end
    const procedures::ProgramRun* run = nullptr;
    std::string sha256;
};

// One settings, access rights or table file, as the loaders accept it.
struct SettingsFile {
    configs::FileKind kind;
    std::string kind_text;  // "Settings", "Access", ...
    std::filesystem::path path;
    std::string sha256;
    std::optional<std::uint32_t> checksum;  // its CHECKSUM member
};

struct CheckedRecipe {
    Recipe recipe;
    const configs::Configuration* config = nullptr;
    const devices::DeviceKind* kind = nullptr;
    std::vector<FirmwareImage> firmware;  // in programming order: the processor on the bus first
    std::vector<SettingsFile> settings;   // in the loader's row order
    // "<file>: <why>" for each input refused; empty when the run may start.
    std::vector<std::string> problems;
    bool ok() const { return problems.empty(); }
};

// Checks the recipe's files with the loaders' and the bootloader panel's own
// checks (which log their lines as they always do). Never throws for a bad
// file: it becomes a problem.
CheckedRecipe check_recipe(const Recipe& recipe);

// Hex digits of the SHA-256 of the file's bytes; core::IoError when it
// cannot be read.
std::string file_sha256(const std::filesystem::path& file);

}  // namespace production
