// Picks the registers a window shows out of a device's map, by name.
#pragma once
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
// in device reg list". A flag register keeps only the flags its group in
// `flags_groups` lists, in its own bit order (no group: no flags). This
// changes the device model for every later user of the register.
std::vector<devices::Register*> build_object_list(const std::vector<std::string>& names,
                                                  std::vector<devices::Register>& objects,
                                                  const configs::Configuration& config);

}  // namespace procedures
