/*
 * Builds a small sysfs-like tree under a temporary folder: devices under devices/, drivers under
 * bus/, and class/tty entries whose device links lead into the device tree, one for each of three
 * kinds of port. Each instance takes its root from the process id and a counter, so fixtures in
 * the same process or in parallel processes do not collide. The destructor removes the tree. Paths
 * resolve through class/tty/<name>/device, which is how usb_latency_file reaches the FTDI port's
 * latency_timer.
 */
#include "trov_modbus/testing/fake_sysfs.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace trov_modbus::testing {

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Each value ends in a newline, so readers must strip it as they would for a real attribute
    // file.
    std::ofstream(file) << text << "\n";
}

// A driver folder under bus/ and the device's link to it, as the kernel
// makes them.
void bind_driver(const fs::path& root, const fs::path& device, const std::string& bus, const std::string& driver) {
    const fs::path folder = root / "bus" / bus / "drivers" / driver;
    fs::create_directories(folder);
    // The device's driver link points at the driver folder, so the driver name is the last part of
    // the link target.
    fs::create_directory_symlink(folder, device / "driver");
}

void tty_entry(const fs::path& root, const std::string& name, const fs::path& device) {
    const fs::path entry = root / "class" / "tty" / name;
    fs::create_directories(entry);
    fs::create_directory_symlink(device, entry / "device");
}

void usb_device(const fs::path& dir, const std::string& vendor_id, const std::string& manufacturer,
                const std::string& product, const std::string& serial) {
    write_file(dir / "idVendor", vendor_id);
    write_file(dir / "manufacturer", manufacturer);
    write_file(dir / "product", product);
    // An empty serial writes no file, which the ACM device uses to have no serial number.
    if (!serial.empty()) write_file(dir / "serial", serial);
}

}  // namespace

FakeSysfs::FakeSysfs() {
    // Shared by every instance in the process, so two fixtures never share a folder.
    static std::atomic<int> made{0};
    const fs::path root =
        fs::temp_directory_path() / ("fake_sysfs_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
    // Clears what an earlier process with the same pid may have left.
    fs::remove_all(root);
    root_ = root.string();
    const fs::path hub = root / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";

    // usb-serial: the USB device, its interface, the port below it.
    const fs::path ftdi = hub / "1-1";
    usb_device(ftdi, "0403", "FTDI", "USB-RS485 Cable", "FT4X1ABC");
    const fs::path ftdi_port = ftdi / "1-1:1.0" / "ttyUSB0";
    write_file(ftdi_port / "latency_timer", "16");
    bind_driver(root, ftdi_port, "usb-serial", "ftdi_sio");
    tty_entry(root, "ttyUSB0", ftdi_port);

    // CDC-ACM: the tty's device is the interface itself.
    const fs::path acm = hub / "1-2";
    usb_device(acm, "2e8a", "Acme Devices", "RS485 Bridge", "");
    const fs::path acm_interface = acm / "1-2:1.0";
    fs::create_directories(acm_interface);
    bind_driver(root, acm_interface, "usb", "cdc_acm");
    tty_entry(root, "ttyACM0", acm_interface);

    // A built-in UART behind the kernel's generic serial port layer.
    const fs::path uart = root / "devices" / "pnp0" / "00:01";
    const fs::path ctrl = uart / "00:01:0";
    const fs::path builtin_port = ctrl / "00:01:0.0";
    fs::create_directories(builtin_port);
    // Drivers are bound at three levels: the UART, its controller and the port the tty belongs to.
    bind_driver(root, uart, "pnp", "serial");
    bind_driver(root, ctrl, "serial-base", "ctrl");
    bind_driver(root, builtin_port, "serial-base", "port");
    tty_entry(root, "ttyS0", builtin_port);
}

FakeSysfs::~FakeSysfs() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    fs::remove_all(root_, ignored);
}

std::string FakeSysfs::usb_latency_file() const {
    return (fs::path(root_) / "class" / "tty" / "ttyUSB0" / "device" / "latency_timer").string();
}

}  // namespace trov_modbus::testing
