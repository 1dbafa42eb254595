// What the kernel's device tree says of a serial port, so that two adapters
// of one make can be told apart in a list: the USB vendor's and product's
// names, the serial number, the driver, and the latency-timer advice given
// when the port opens.
#pragma once
#include <optional>
#include <string>

namespace trov_modbus {

struct PortDetails {
    std::string vendor;   // USB manufacturer name
    std::string product;  // USB product name
    std::string serial;   // USB serial number
    std::string driver;   // kernel driver, e.g. ftdi_sio, cdc_acm
    std::optional<std::string> latency_advice;
};

// The details of `port` (a device path, or a link to one) read under
// `sysfs_root`; empty fields for what the tree does not say (a pseudo-
// terminal has nothing, a built-in port only its driver).
PortDetails port_details(const std::string& port, const std::string& sysfs_root = "/sys");

// "FTDI USB-RS485 Cable, serial FT1ABC, driver ftdi_sio"; empty when there
// is nothing to say. The latency advice is left to the caller.
std::string details_line(const PortDetails& details);

}  // namespace trov_modbus
