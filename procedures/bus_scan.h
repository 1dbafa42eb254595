// Looking for a device on the bus: what the serial port panel's scan asks
// at each address.
#pragma once
#include "devices/device.h"

#include <functional>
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

struct ScanHooks {
    // Aims the requests at `address` (another address is another device).
    std::function<void(int address)> aim;
    // The user asked to stop: the scan ends before the next address.
    std::function<bool()> stop_requested;
};

struct ScanResult {
    bool found = false;
    bool stopped = false;
    bool port_failed = false;  // the serial port itself failed: said, and no address can answer
    int address = 0;           // where the requests go now
};

// Asks one address after another in scan_order(start) until a device
// identifies itself (probe_address), the user stops or the port fails. The
// link's lines for each silent address would bury the log: the address
// being tried is drawn on one progress line ("Scanning address 1 2 3...")
// with the link's event lines muted meanwhile. A scan that went round
// without an answer says "No device found at addresses 1 to 247" and aims
// at `start` again.
ScanResult scan(devices::Device& device, int start, const ScanHooks& hooks);

}  // namespace procedures
