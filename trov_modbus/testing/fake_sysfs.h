// A kernel device tree in a folder of its own, for tests of what the port
// list says of each port: ttyUSB0 an FTDI-style USB serial adapter (its
// latency timer at the kernel's default 16 ms), ttyACM0 a CDC-ACM device
// without a serial number, ttyS0 a built-in UART behind the kernel's generic
// serial port layer. Anything else (a pty) has no entry.
#pragma once
#include <string>

namespace trov_modbus::testing {

class FakeSysfs {
public:
    // Builds the tree under a new folder in the system's temporary folder.
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    // What to pass as the sysfs root.
    std::string root() const { return root_; }
    // The ttyUSB0 adapter's latency timer file.
    std::string usb_latency_file() const;

private:
    std::string root_;
};

}  // namespace trov_modbus::testing
