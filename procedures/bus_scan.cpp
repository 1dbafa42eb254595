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
        throw;
    } catch (const core::IoError&) {
        logging::debug("IOError");
        return false;
    }
    if (!id) return false;
    const std::string vendor = id_text(*id, "VendorName");
    std::string serial = "xx";
    if (vendor == "TROVIK") {
        try {
            serial = std::to_string(device.get("SERIAL"));
        } catch (const core::IoError&) {}
    }
    logging::info(vendor + " " + id_text(*id, "ProductName") + " " + id_text(*id, "ProductCode") + " S/N:" + serial +
                  " found at modbus address " + std::to_string(device.modbus_addr()));
    return true;
}

std::vector<int> scan_order(int start) {
    std::vector<int> order;
    if (start > highest_scan_address) return order;
    const int first = std::max(1, start);
    for (int addr = first; addr <= highest_scan_address; ++addr) order.push_back(addr);
    for (int addr = 1; addr < first; ++addr) order.push_back(addr);
    return order;
}

}  // namespace procedures
