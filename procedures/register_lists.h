// Picks the registers a window shows out of a device's map, by name, and
// the flags it shows of each flag register. The map itself is not changed:
// what a window shows is the window's own selection.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace configs {
struct Configuration;
}
namespace devices {
struct Register;
}

namespace procedures {

// The first register of `objects` with each name, in the order of `names`;
// a name the map lacks is a core::ValueError "Register {name} does not exist
// in device reg list".
std::vector<devices::Register*> build_object_list(const std::vector<std::string>& names,
                                                  std::vector<devices::Register>& objects);

// The flags a window shows of `reg`: indices into its bitfield, in its own
// bit order, of the flags its group in `flags_groups` lists (no group: none).
std::vector<std::size_t> shown_flags(const devices::Register& reg, const configs::Configuration& config);

}  // namespace procedures
