// The Ri-ZE 1.x as data: register map, commands, flags and layout.
#pragma once
#include "devices/device_kind.h"

namespace devices {

// Built once; registers, commands and flags in map order.
const DeviceKind& rize1_kind();

}  // namespace devices
