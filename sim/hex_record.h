// Intel HEX records as the bootloader receives them (one record per write
// to its record register) and the program image they build.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

using ProgramImage = std::map<std::uint32_t, std::uint8_t>;

struct HexRecord {
    std::uint8_t type = 0;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> data;
};

namespace hex_type {
inline constexpr std::uint8_t data = 0;
inline constexpr std::uint8_t end_of_file = 1;
inline constexpr std::uint8_t extended_segment = 2;
inline constexpr std::uint8_t start_segment = 3;
inline constexpr std::uint8_t extended_linear = 4;
inline constexpr std::uint8_t start_linear = 5;
}  // namespace hex_type

enum class RecordFault { length, checksum, type };

// The record's bytes: count, offset (2), type, data, checksum, optionally one
// 0 byte of padding up to whole words.
struct DecodedRecord {
    std::optional<HexRecord> record;
    std::optional<RecordFault> fault;
};
DecodedRecord decode_record(std::span<const std::uint8_t> bytes);
// Words as written to the record register, high byte first.
std::vector<std::uint8_t> words_to_bytes(std::span<const std::uint16_t> words);

// Places records into an image, following the extended-address records.
class ImageBuilder {
public:
    // Returns the addresses the record writes (empty for the other types).
    std::vector<std::pair<std::uint32_t, std::uint8_t>> place(const HexRecord& record);
    bool finished() const { return finished_; }
    void restart();

private:
    std::uint32_t base_ = 0;
    bool finished_ = false;
};

// The image a HEX text describes; blank lines are skipped; a malformed line
// is a core::ValueError naming its line number (from 1).
ProgramImage image_from_hex_lines(const std::vector<std::string>& lines);

// A valid HEX text of `size` pseudo-random bytes from `base` (16 bytes per
// record, extended linear address records as needed, end-of-file record).
std::vector<std::string> make_firmware_hex(std::size_t size, std::uint32_t base = 0, std::uint32_t seed = 1);

}  // namespace sim
