// A frame on the wire: a sequence of byte values.
#pragma once
#include <cstdint>
#include <vector>

namespace trov_modbus {

using Bytes = std::vector<std::uint8_t>;

}  // namespace trov_modbus
