// What the RTU slave asks of a simulated device. Handlers refuse a request
// by throwing ModbusException with the exception code a device would send.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/fault.h"

namespace sim {

namespace exception_code {
inline constexpr std::uint8_t illegal_function = 1;
inline constexpr std::uint8_t illegal_address = 2;
inline constexpr std::uint8_t illegal_value = 3;
inline constexpr std::uint8_t device_failure = 4;
}  // namespace exception_code

struct ModbusException {
    std::uint8_t code;
};

// What a request does besides its reply.
struct Outcome {
    std::chrono::milliseconds busy{0};  // time spent before the reply leaves
    bool reply = true;                  // false: the device died before answering
    std::function<void()> after;        // runs once the reply has left (restart, baud switch)
};

// Line trouble the device notices and flags.
enum class LineError { parity, framing, overrun, crc, frame_format };

// Object id -> text, for read device identification (function 43 / 14).
using IdentityObjects = std::vector<std::pair<std::uint8_t, std::string>>;

class Device {
public:
    virtual ~Device() = default;

    virtual int address() const = 0;
    virtual long baudrate() const = 0;
    // While restarting the device hears nothing.
    virtual bool deaf(std::chrono::steady_clock::time_point now) const = 0;

    virtual std::vector<std::uint16_t> read_holding(std::uint16_t address, std::uint16_t count) = 0;
    virtual void write_holding(std::uint16_t address, std::span<const std::uint16_t> values, Outcome& outcome) = 0;
    virtual void write_coil(std::uint16_t coil, std::uint16_t value, Outcome& outcome) = 0;

    virtual IdentityObjects identification() const = 0;
    virtual std::string server_id() const = 0;
    virtual void line_error(LineError error) = 0;
    // A reply fault armed by the device's own test commands, taken once.
    virtual std::optional<Fault> take_reply_fault() = 0;
};

}  // namespace sim
