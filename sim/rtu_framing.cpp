/*
 * Cuts the received byte stream into Modbus RTU requests. request_length sizes a frame from its
 * function code, and silence_interval turns the baud rate into the gap of 3.5 characters of 11
 * bits. FrameAssembler gathers chunks with their arrival times. The caller polls complete() or
 * silent_since(), then calls take(), which hands the bytes over and empties the buffer.
 */
#include "sim/rtu_framing.h"

#include <algorithm>

#include "trov_modbus/crc16.h"

namespace sim {

std::optional<std::size_t> request_length(std::span<const std::uint8_t> head) {
    if (head.size() < 2) return std::nullopt;
    switch (head[1]) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8: return 8;
        case 7:
        case 11:
        case 12:
        case 17: return 4;
        case 43: return 7;
        case 15:
        case 16:
            if (head.size() < 7) return std::nullopt;
            // Seven header bytes, then head[6] data bytes, then the CRC; a byte count of 4 gives
            // 13.
            return 9 + static_cast<std::size_t>(head[6]);
        default: return std::nullopt;
    }
}

std::chrono::nanoseconds char_time(long baudrate) {
    return std::chrono::nanoseconds(11'000'000'000LL / std::max(baudrate, 1L));
}

std::chrono::microseconds silence_interval(long baudrate, std::chrono::microseconds floor) {
    // At 19200 baud one character takes 572916 ns, so 3.5 of them give 2005 µs before the floor
    // applies.
    auto t35 = std::chrono::duration_cast<std::chrono::microseconds>(char_time(baudrate) * 7 / 2);
    return std::max(t35, floor);
}

void FrameAssembler::add(std::span<const std::uint8_t> bytes, std::optional<LineError> garbled,
                         std::chrono::steady_clock::time_point when) {
    if (bytes.empty()) return;
    if (bytes_.empty()) first_ = when;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (!garbled_) garbled_ = garbled;
    last_ = when;
}

bool FrameAssembler::complete() const {
    auto length = request_length(bytes_);
    return length && *length == bytes_.size() && trov_modbus::crc16_valid(bytes_);
}

bool FrameAssembler::silent_since(std::chrono::steady_clock::time_point now, std::chrono::microseconds gap) const {
    return !bytes_.empty() && now - last_ >= gap;
}

FrameAssembler::Frame FrameAssembler::take() {
    Frame frame{std::move(bytes_), garbled_, first_};
    bytes_.clear();
    garbled_.reset();
    return frame;
}

}  // namespace sim
