/*
 * Finds the latency timer of the USB serial adapter behind a port and turns a value that is too
 * high into advice. The port path is resolved through links to a device name, and the number is
 * read from class/tty/<name>/device/latency_timer under the given sysfs root. adapter_latency
 * gives none whenever that file is missing or unreadable, or does not hold a whole non-negative
 * number. latency_advice builds on it and speaks only above 1 ms.
 */
#include "trov_modbus/adapter_latency.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace trov_modbus {

std::optional<AdapterLatency> adapter_latency(const std::string& port, const std::string& sysfs_root) {
    namespace fs = std::filesystem;
    // The error_code overloads keep a missing or unresolvable path from throwing; on failure the
    // path is used as given.
    std::error_code error;
    // /dev/serial/by-id/usb-... and the like lead to the device's own name.
    fs::path device = fs::weakly_canonical(port, error);
    if (error) device = port;
    const std::string name = device.filename().string();
    // A path with no file name part (one ending in a slash) names no tty.
    if (name.empty()) return std::nullopt;
    const fs::path setting = fs::path(sysfs_root) / "class" / "tty" / name / "device" / "latency_timer";
    std::ifstream in(setting);
    std::string text;
    // Reads the first whitespace-separated token; a file that does not exist leaves the stream
    // failed.
    if (!(in >> text)) return std::nullopt;
    int milliseconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    // The whole token must parse: "16" gives 16, while "16ms" and "-1" give none.
    if (ec != std::errc() || end != text.data() + text.size() || milliseconds < 0) return std::nullopt;
    return AdapterLatency{milliseconds, setting.string()};
}

std::optional<std::string> latency_advice(const std::string& port, const std::string& sysfs_root) {
    const std::optional<AdapterLatency> latency = adapter_latency(port, sysfs_root);
    // A timer of 0 or 1 ms needs no advice; 16 ms yields a message quoting 16 ms and the file to
    // write 1 into.
    if (!latency || latency->milliseconds <= 1) return std::nullopt;
    const std::string ms = std::to_string(latency->milliseconds);
    return "Serial port " + port + " is a USB adapter with a latency timer of " + ms +
           " ms: every reply can wait up to " + ms +
           " ms longer than the line needs. To lower it to 1 ms (as root): " + "echo 1 > " + latency->setting;
}

}  // namespace trov_modbus
