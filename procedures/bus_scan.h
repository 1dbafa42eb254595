// Looking for a device on the bus: what the serial port panel's scan asks
// at each address.
#pragma once
#include "devices/device.h"

#include <vector>

namespace procedures {

// Asks the device at the driver's current address for its identification
// (and, from this maker's devices, its serial number). Found: logs
// "{vendor} {product} {code} S/N:{serial} found at modbus address {addr}"
// and returns true. No answer: logs "IOError" at debug level, false. A
// failure of the serial port itself is thrown (trov_modbus::SerialPortError):
// no other address can answer either.
bool probe_address(devices::Device& device);

// Highest address a device can have; 0 is the broadcast address.
constexpr int highest_scan_address = 247;

// The addresses a scan tries, in order: from `start` up to the highest
// address, then from 1 up to just below `start`, so that a device below the
// address in the box is found too. Empty when `start` is above the highest
// address.
std::vector<int> scan_order(int start);

}  // namespace procedures
