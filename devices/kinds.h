// Every device kind this program knows, in one list: the built-in kinds,
// then any kind added at run time (a kind defined by a test, for example).
#pragma once
#include <string_view>
#include <vector>

#include "devices/device_kind.h"

namespace devices {

// In the order usage texts list them. The first call checks every built-in
// kind (check_kind): a kind that forgets a field stops the program at start.
const std::vector<const DeviceKind*>& all_kinds();
// The kind of that id; an unknown id is a core::ValueError naming the known ones.
const DeviceKind& kind_by_id(std::string_view id);
// Adds a kind after the built-in ones; it must outlive every use. A kind
// that fails check_kind, or whose id is taken, is a core::ValueError.
void add_kind(const DeviceKind& kind);

}  // namespace devices
