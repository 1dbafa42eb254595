// Every device kind this program knows, in one list.
#pragma once
#include <string_view>
#include <vector>

#include "devices/device_kind.h"

namespace devices {

// In the order usage texts list them.
const std::vector<const DeviceKind*>& all_kinds();
// The kind of that id; an unknown id is a core::ValueError naming the known ones.
const DeviceKind& kind_by_id(std::string_view id);

}  // namespace devices
