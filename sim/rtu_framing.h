// Cutting the byte stream into request frames: by length where the
// function code tells it, otherwise by the silence after the last byte.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/device.h"

namespace sim {

// Length of a request frame (CRC included) from its first bytes; none when
// the function code does not tell or too few bytes are in.
std::optional<std::size_t> request_length(std::span<const std::uint8_t> head);

// 3.5 characters of 11 bits, never below `floor`.
std::chrono::microseconds silence_interval(long baudrate, std::chrono::microseconds floor);
// One character of 11 bits.
std::chrono::nanoseconds char_time(long baudrate);

class FrameAssembler {
public:
    // `garbled`: the bytes came with line settings that differ from the device's.
    void add(std::span<const std::uint8_t> bytes, std::optional<LineError> garbled,
             std::chrono::steady_clock::time_point when);
    bool empty() const { return bytes_.empty(); }
    // The frame holds exactly the length its function code gives, with a good CRC.
    bool complete() const;
    // The closing silence has passed.
    bool silent_since(std::chrono::steady_clock::time_point now, std::chrono::microseconds gap) const;

    struct Frame {
        Bytes bytes;
        std::optional<LineError> garbled;
        std::chrono::steady_clock::time_point first_byte;
    };
    Frame take();

private:
    Bytes bytes_;
    std::optional<LineError> garbled_;
    std::chrono::steady_clock::time_point first_{};
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace sim
