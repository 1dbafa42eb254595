// The options every public request of the link accepts: reply time-out,
// reception mode and an injected fault.
#pragma once
#include <optional>
#include <string>

namespace trov_modbus {

struct RequestOptions {
    std::optional<double> timeout;    // seconds; none: the link's default_timeout()
    std::string mode = "fast";        // "fast" or "legacy" reception
    std::optional<std::string> hack;  // fault injection: "bad_parity", "bad_baudrate",
                                      // "serial_overflow", "corrupt_crc", "add_one_byte",
                                      // "add_two_bytes", "miss_one_byte"
};

}  // namespace trov_modbus
