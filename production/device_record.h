// The record line of one device run: when and where, what the device was
// and became, exactly which files it received (names and SHA-256 digests,
// the settings files' own checksums), each step with its result and
// duration, the verdict and the program that did it.
#pragma once
#include "configs/json_text.h"
#include "production/recipe_check.h"
#include "production/station.h"

#include <string>

namespace production {

struct ProgramFacts {
    std::string version;              // "flashsvc 0.1"
    std::string build_configuration;  // the build's own configuration's module name
};

configs::Json record_line(const CheckedRecipe& recipe, const DeviceReport& report, const ProgramFacts& program);

// UTC as "2026-12-17T13:45:02.123Z".
std::string utc_text(std::chrono::system_clock::time_point t);

}  // namespace production
