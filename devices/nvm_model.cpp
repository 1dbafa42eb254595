/*
 * Reads and decodes the device's non-volatile counter areas. read_areas fetches them in packets of
 * eight areas and copies each packet's words into the matching Area entries. A failed packet is
 * logged, and its areas get read_error while their words stay zero. Each Area then decodes its own
 * words, recognises erased memory and checks its CRC.
 */
#include "devices/nvm_model.h"

#include <algorithm>

#include "core/errors.h"
#include "devices/device.h"
#include "logging/logging.h"
#include "trov_modbus/crc16.h"

namespace devices {

namespace {

constexpr int areas_per_packet = 8;
constexpr int packet_words = areas_per_packet * area_size;
constexpr int nb_packets = nb_areas / areas_per_packet;

// Reads a byte in 0..255 as two's complement. b >> 7 is 1 only from 128 up, so 200 gives 200 - 256
// = -56 and 127 stays 127.
int signed_byte(int b) { return b - 256 * (b >> 7); }

}  // namespace

int Area::min_temp() const { return signed_byte(data[6] >> 8); }

int Area::max_temp() const { return signed_byte(data[6] & 0xFF); }

bool Area::isempty() const {
    return std::all_of(data.begin(), data.end(), [](std::uint16_t w) { return w == 0xFFFF; });
}

bool Area::isvalid() const {
    if (read_error) return false;
    trov_modbus::Bytes bytes;
    for (std::uint16_t w : data) {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // The CRC word is fed in as well. A Modbus CRC-16 run over data followed by its own CRC, low
    // byte first, comes out zero.
    return trov_modbus::crc16(bytes) == 0;
}

std::vector<Area> read_areas(Device& device) {
    std::vector<Area> areas(nb_areas);
    for (int p = 0; p < nb_packets; ++p) {
        // The packets start 64 words apart from the base address, so packet 2 reads base + 128.
        const auto first = areas.begin() + p * areas_per_packet;
        try {
            const std::vector<std::uint16_t> words =
                device.read_registers(device.nvm_counters_base_addr + p * packet_words, packet_words);
            for (int i = 0; i < areas_per_packet; ++i) {
                Area& area = first[i];
                area.read_error = false;
                std::copy_n(words.begin() + i * area_size, area_size, area.data.begin());
            }
        } catch (const core::IoError& exc) {
            logging::error("Modbus read registers fail for paquet " + std::to_string(p) + ": " + exc.what());
            std::for_each(first, first + areas_per_packet, [](Area& a) { a.read_error = true; });
        }
    }
    return areas;
}

}  // namespace devices
