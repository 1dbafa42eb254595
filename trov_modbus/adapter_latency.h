// USB serial adapters hold received bytes back for up to their latency
// timer (16 ms by default on Linux) before handing them on. A stop-and-wait
// master pays that on every reply, which makes a long transfer minutes
// slower than the line. The program never changes the timer itself; it
// tells the user where it is too high and how to lower it.
#pragma once
#include <optional>
#include <string>

namespace trov_modbus {

struct AdapterLatency {
    int milliseconds = 0;
    std::string setting;  // the file that holds it, e.g. /sys/class/tty/ttyUSB0/device/latency_timer
};

// The latency timer of the USB serial adapter behind `port` (a device path,
// or a link to one such as /dev/serial/by-id/...), read from the kernel's
// device tree under `sysfs_root`. None for ports that have none (built-in
// ports, pseudo-terminals) and for other systems.
std::optional<AdapterLatency> adapter_latency(const std::string& port, const std::string& sysfs_root = "/sys");

// One line for the user when the port's latency timer is above 1 ms: what
// it costs and how to lower it. None otherwise.
std::optional<std::string> latency_advice(const std::string& port, const std::string& sysfs_root = "/sys");

}  // namespace trov_modbus
