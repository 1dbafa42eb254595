// Intel HEX records as the bootloader receives them: the whole record
// (count, address, type, data, checksum) as bytes, packed into words.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace devices {

// A firmware file that must not be sent: names the line (1-based) and the fault.
class HexFileError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

// Most bytes of a record that still fit one write-multiple-registers request (123 words).
inline constexpr std::size_t max_record_bytes = 246;

// Trims blanks and line ends, drops the first character (the record mark,
// unchecked), reads the rest as hexadecimal byte pairs and pads an odd count
// with a 0 byte. A character that is not a hexadecimal digit or an odd number
// of digits is a core::ValueError.
std::vector<std::uint8_t> hex_line_to_byte_list(std::string_view line);

// Two bytes per word, the first as the high byte.
std::vector<std::uint16_t> bytes_to_words(const std::vector<std::uint8_t>& bytes);

// True for a line holding only blanks: it carries no record and is not sent.
bool is_blank_line(std::string_view line);

// Checks every non-blank line before anything is sent: a record mark, an even
// number of hexadecimal digits, a byte count that matches the length, a
// correct checksum and a size that fits one request. Throws HexFileError
// naming the first bad line.
void validate_hex_lines(const std::vector<std::string>& lines);

// A whole firmware file as a programming run needs it: every record valid
// (validate_hex_lines), at least one data record, and an end-of-file record
// as the last record. An empty or cut-short file would have the device erase
// its program and receive nothing in its place. Throws HexFileError.
void validate_firmware(const std::vector<std::string>& lines);

}  // namespace devices
