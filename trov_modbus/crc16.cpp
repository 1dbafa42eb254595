#include "trov_modbus/crc16.h"

namespace trov_modbus {

// Bit by bit rather than by table: the frames are short and this form is the
// one every device manual prints, so it is easy to check by eye.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = crc & 1u;
            crc >>= 1;
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> data) { return crc16(data.data(), data.size()); }

void append_crc16(Bytes& frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool crc16_valid(std::span<const std::uint8_t> frame) { return crc16(frame) == 0; }

}  // namespace trov_modbus
