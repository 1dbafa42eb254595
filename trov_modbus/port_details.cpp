#include "trov_modbus/port_details.h"

#include "trov_modbus/adapter_latency.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace trov_modbus {

namespace {

namespace fs = std::filesystem;

// The USB device sits a level or two above the tty's own device (the
// interface, and for usb-serial the port below it).
constexpr int usb_device_levels = 3;

// First line of a sysfs attribute, without the trailing blanks.
std::string attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    return line;
}

// Within `root`: the tree must not lead a test's fake tree into the real one.
bool inside(const fs::path& path, const fs::path& root) {
    const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

// The driver that serves the port. Newer kernels put a generic layer
// (bus serial-base: a "port" below a "ctrl") between the tty and the UART's
// own driver; the one that tells is beyond it.
std::string driver_of(const fs::path& device, const fs::path& root) {
    fs::path at = device;
    for (int level = 0; level < usb_device_levels && inside(at, root) && at != root; ++level, at = at.parent_path()) {
        std::error_code error;
        const fs::path driver = fs::read_symlink(at / "driver", error);
        if (error) continue;
        if (driver.string().find("/serial-base/") == std::string::npos) return driver.filename().string();
    }
    return {};
}

}  // namespace

PortDetails port_details(const std::string& port, const std::string& sysfs_root) {
    PortDetails details;
    details.latency_advice = latency_advice(port, sysfs_root);
    std::error_code error;
    fs::path device_path = fs::weakly_canonical(port, error);
    if (error) device_path = port;
    const std::string name = device_path.filename().string();
    if (name.empty()) return details;
    const fs::path root = fs::weakly_canonical(sysfs_root, error);
    const fs::path device = fs::canonical(fs::path(sysfs_root) / "class" / "tty" / name / "device", error);
    if (error || !inside(device, root)) return details;

    details.driver = driver_of(device, root);
    fs::path at = device;
    for (int level = 0; level < usb_device_levels && inside(at, root) && at != root; ++level, at = at.parent_path()) {
        if (!fs::exists(at / "idVendor", error)) continue;
        details.vendor = attribute(at / "manufacturer");
        details.product = attribute(at / "product");
        details.serial = attribute(at / "serial");
        break;
    }
    return details;
}

std::string details_line(const PortDetails& details) {
    std::string line = details.vendor;
    const auto add = [&line](const std::string& separator, const std::string& text) {
        if (text.empty()) return;
        line += (line.empty() ? "" : separator) + text;
    };
    add(" ", details.product);
    if (!details.serial.empty()) add(", ", "serial " + details.serial);
    if (!details.driver.empty()) add(", ", "driver " + details.driver);
    return line;
}

}  // namespace trov_modbus
