/*
 * Decodes Intel HEX records, places them into a byte-addressed program image, and writes HEX text
 * back out. decode_record checks a record's length, checksum and type. ImageBuilder carries the
 * base address set by extended-address records from one record to the next, so records must be
 * placed in file order. image_from_hex_lines drives both over text lines.
 */
#include "sim/hex_record.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/errors.h"
#include "devices/hex_file.h"

namespace sim {

namespace {

bool known_type(std::uint8_t type) { return type <= hex_type::start_linear; }

std::uint8_t checksum_of(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (auto b : bytes) sum += b;
    // The two's complement of the byte sum, so the record's bytes including it sum to 0 mod 256; a
    // byte sum of 7 gives 0xF9.
    return static_cast<std::uint8_t>(-sum & 0xFF);
}

std::string hex_line(const std::vector<std::uint8_t>& record) {
    std::string line = ":";
    char two[3];
    for (auto b : record) {
        std::snprintf(two, sizeof two, "%02X", b);
        line += two;
    }
    return line;
}

// Lays out the count, big-endian offset, type, data and checksum; the callers here pass at most 16
// data bytes.
std::vector<std::uint8_t> record_bytes(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                    static_cast<std::uint8_t>(offset & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(checksum_of(bytes));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> words_to_bytes(std::span<const std::uint16_t> words) {
    std::vector<std::uint8_t> bytes;
    for (auto w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return bytes;
}

DecodedRecord decode_record(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 5) return {std::nullopt, RecordFault::length};
    std::size_t length = 5u + bytes[0];
    // One trailing zero byte is allowed because the record arrives in whole 16-bit words, and it
    // stays out of the checksum; e.g. count 2 gives length 7, so 7 bytes pass, or 8 bytes ending
    // in 0.
    bool padded = bytes.size() == length + 1 && bytes.back() == 0;
    if (bytes.size() != length && !padded) return {std::nullopt, RecordFault::length};
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += bytes[i];
    if ((sum & 0xFF) != 0) return {std::nullopt, RecordFault::checksum};
    if (!known_type(bytes[3])) return {std::nullopt, RecordFault::type};
    HexRecord record;
    record.offset = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.begin() + static_cast<std::ptrdiff_t>(length - 1));
    return {record, std::nullopt};
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> ImageBuilder::place(const HexRecord& record) {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> placed;
    // Upper address bits come from an extended-address record's first two data bytes, big-endian;
    // they are 0 when it has fewer.
    auto upper = [&] { return record.data.size() >= 2 ? std::uint32_t(record.data[0] << 8 | record.data[1]) : 0u; };
    switch (record.type) {
        case hex_type::data:
            for (std::size_t i = 0; i < record.data.size(); ++i)
                placed.emplace_back(base_ + std::uint32_t(record.offset) + std::uint32_t(i), record.data[i]);
            break;
        case hex_type::end_of_file: finished_ = true; break;
        case hex_type::extended_segment: base_ = upper() << 4; break;
        case hex_type::extended_linear: base_ = upper() << 16; break;
        default: break;  // start addresses mean nothing to the image
    }
    return placed;
}

void ImageBuilder::restart() {
    base_ = 0;
    finished_ = false;
}

ProgramImage image_from_hex_lines(const std::vector<std::string>& lines) {
    ProgramImage image;
    ImageBuilder builder;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        auto malformed = core::ValueError("HEX line " + std::to_string(n + 1) + " is malformed");
        if (devices::is_blank_line(lines[n])) continue;
        DecodedRecord decoded;
        try {
            decoded = decode_record(devices::hex_line_to_byte_list(lines[n]));
        } catch (const core::ValueError&) {
            throw malformed;
        }
        if (!decoded.record) throw malformed;
        // Later bytes for an address overwrite earlier ones, and lines after an end-of-file record
        // are still placed, since finished() is not consulted here.
        for (auto [address, byte] : builder.place(*decoded.record)) image[address] = byte;
    }
    return image;
}

std::vector<std::string> make_firmware_hex(std::size_t size, std::uint32_t base, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t done = 0; done < size;) {
        std::uint32_t address = base + static_cast<std::uint32_t>(done);
        // upper starts at a value no 16-bit high half can equal, so the first record is always an
        // extended linear one.
        if (address >> 16 != upper) {
            upper = address >> 16;
            lines.push_back(
                hex_line(record_bytes(hex_type::extended_linear, 0,
                                      {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)})));
        }
        // Records never cross a 64 KiB boundary: with base 0xFFF8 and size 20, 8 bytes go below
        // 0x10000, then a new extended linear record and 12 more.
        std::size_t room = 0x10000 - (address & 0xFFFF);
        std::size_t count = std::min({std::size_t{16}, size - done, room});
        std::vector<std::uint8_t> data(count);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        lines.push_back(hex_line(record_bytes(hex_type::data, static_cast<std::uint16_t>(address & 0xFFFF), data)));
        done += count;
    }
    lines.push_back(hex_line(record_bytes(hex_type::end_of_file, 0, {})));
    return lines;
}

}  // namespace sim
