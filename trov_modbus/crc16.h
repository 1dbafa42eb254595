// Modbus RTU CRC-16 (reflected polynomial 0xA001, initial value 0xFFFF).
// A frame followed by its own CRC (low byte first) computes to 0.
#pragma once
#include "trov_modbus/bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace trov_modbus {

std::uint16_t crc16(const std::uint8_t* data, std::size_t size);
std::uint16_t crc16(std::span<const std::uint8_t> data);

// Appends the CRC of `frame`, low byte first.
void append_crc16(Bytes& frame);

// Whether the CRC computed over the whole frame, CRC bytes included, is 0.
bool crc16_valid(std::span<const std::uint8_t> frame);

}  // namespace trov_modbus
