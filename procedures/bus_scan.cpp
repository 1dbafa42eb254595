/*
 * Searches Modbus addresses for a device that answers an identification request. scan walks
 * scan_order, aiming the driver through the hooks and calling probe_address at each address.
 * probe_address reads the regular identification and, for one vendor, the SERIAL value. A serial
 * port error passes up and ends the scan, while any other I/O error counts as silence at that
 * address.
 */
#include "procedures/bus_scan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "core/errors.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/records.h"

namespace procedures {

namespace {

std::string id_text(const trov_modbus::DeviceIdentification& id, const char* key) {
    // A missing key shows as "?". A byte value is rendered as record text rather than raw.
    const auto* value = id.find(std::string(key));
    if (!value) return "?";
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    return trov_modbus::to_record_text(std::get<trov_modbus::Bytes>(*value));
}

}  // namespace

bool probe_address(devices::Device& device) {
    std::optional<trov_modbus::DeviceIdentification> id;
    try {
        id = device.read_device_id(2, 0);
    } catch (const trov_modbus::SerialPortError&) {
        // This handler comes before the IoError handler, so a port failure is passed on instead of
        // being taken as an empty address.
        throw;
    } catch (const core::IoError&) {
        logging::debug("IOError");
        return false;
    }
    if (!id) return false;
    const std::string vendor = id_text(*id, "VendorName");
    std::string serial = "xx";
    // Only this vendor is asked for SERIAL. If that read fails, the line still reports the device,
    // with "xx".
    if (vendor == "TROVIK") {
        try {
            serial = std::to_string(device.get("SERIAL"));
        } catch (const core::IoError&) {}
    }
    logging::info(vendor + " " + id_text(*id, "ProductName") + " " + id_text(*id, "ProductCode") + " S/N:" + serial +
                  " found at modbus address " + std::to_string(device.modbus_addr()));
    return true;
}

ScanResult scan(devices::Device& device, int start, const ScanHooks& hooks) {
    ScanResult result;
    result.address = device.modbus_addr();
    const std::vector<int> order = scan_order(start);
    if (order.empty()) return result;
    logging::info("[!Events]");
    logging::info("Scanning address[new][!n]");
    for (const int addr : order) {
        // The stop hook is optional; when given, it is checked before each address, so a stop
        // leaves address at the last one tried.
        if (hooks.stop_requested && hooks.stop_requested()) {
            result.stopped = true;
            break;
        }
        hooks.aim(addr);
        result.address = addr;
        logging::debug("Scannig address " + std::to_string(addr));
        logging::info(" " + std::to_string(addr) + "[!n]");
        try {
            result.found = probe_address(device);
        } catch (const trov_modbus::SerialPortError& exc) {
            logging::error(std::string("Scan stopped: serial port error: ") + exc.what());
            result.port_failed = true;
        }
        // The scan ends at the first device found or at a port failure, leaving the driver aimed
        // at that address.
        if (result.found || result.port_failed) break;
    }
    logging::info("[Events]");
    // Round without an answer: the window would otherwise poll the last
    // address tried.
    if (!result.found && !result.stopped && !result.port_failed) {
        logging::warning("No device found at addresses 1 to " + std::to_string(highest_scan_address));
        hooks.aim(start);
        result.address = start;
    }
    return result;
}

std::vector<int> scan_order(int start) {
    std::vector<int> order;
    // For example, start 5 gives 5 to 247, then 1 to 4. A start of 0 or below begins at 1. A start
    // of 248 gives an empty order, and scan returns at once with the driver's current address.
    if (start > highest_scan_address) return order;
    const int first = std::max(1, start);
    for (int addr = first; addr <= highest_scan_address; ++addr) order.push_back(addr);
    for (int addr = 1; addr < first; ++addr) order.push_back(addr);
    return order;
}

}  // namespace procedures
