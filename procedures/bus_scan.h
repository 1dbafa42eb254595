// Looking for a device on the bus: what the serial port panel's scan asks
// at each address.
#pragma once
#include "devices/device.h"

namespace procedures {

// Asks the device at the driver's current address for its identification
// (and, from this maker's devices, its serial number). Found: logs
// "{vendor} {product} {code} S/N:{serial} found at modbus address {addr}"
// and returns true. No answer: logs "IOError" at debug level, false.
bool probe_address(devices::Device& device);

}  // namespace procedures
