// The state file: a device's non-volatile content as JSON, so that a
// simulated device keeps what it saved across runs.
#pragma once
#include <optional>
#include <string>

#include "sim/nonvolatile.h"

namespace sim {

// None when the file does not exist. A file that cannot be read back into
// the shape of `shape` (sizes of the word lists) is a core::ValueError
// naming the file and what is wrong; the file is left as it is.
std::optional<NonVolatile> load_state(const std::string& path, const std::string& kind, const NonVolatile& shape);

// Written to a temporary file beside it, then renamed over it, so that a
// crash leaves either the old or the new content. Failures are core::IoError.
void save_state(const std::string& path, const std::string& kind, const NonVolatile& memory);

}  // namespace sim
