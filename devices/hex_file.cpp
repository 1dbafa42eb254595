/*
 * Reads Intel HEX lines into bytes and big-endian words for the bootloader, and rejects lines that
 * must not be sent. validate_hex_lines checks each non-blank line through fault_of.
 * validate_firmware runs that check first, so its own byte reads only meet records of at least
 * five bytes. Blank lines are skipped everywhere but still count in the 1-based line numbers of
 * the errors.
 */
#include "devices/hex_file.h"

#include <numeric>
#include <optional>

namespace devices {

namespace {

constexpr std::string_view blanks = " \t\r\n\v\f";

std::string_view trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reason why `line` is not a sendable record, or empty when it is one.
std::string fault_of(std::string_view line) {
    const std::string_view t = trimmed(line);
    // t.front() is read unchecked, so the line must hold a non-blank character; both callers
    // ensure this by skipping blank lines first.
    if (t.front() != ':') return "missing record mark ':'";
    const std::string_view digits = t.substr(1);
    for (char c : digits)
        if (hex_digit(c) < 0) return "not a hexadecimal digit";
    if (digits.size() % 2 != 0) return "odd number of hexadecimal digits";
    const size_t n = digits.size() / 2;
    // Five bytes is a record with no data: count, two address bytes, type and checksum.
    if (n < 5) return "record too short";
    if (n > max_record_bytes) return "record too long";
    const std::vector<std::uint8_t> bytes = hex_line_to_byte_list(t);
    if (bytes[0] + 5u != n) return "byte count does not match the record length";
    // Example ":00000001FF": five bytes, count 0 + 5 matches, and 0 + 0 + 0 + 1 + 255 = 256 sums
    // to 0 modulo 256.
    if (std::accumulate(bytes.begin(), bytes.end(), 0u) % 256 != 0) return "checksum error";
    return {};
}

}  // namespace

bool is_blank_line(std::string_view line) { return trimmed(line).empty(); }

std::vector<std::uint8_t> hex_line_to_byte_list(std::string_view line) {
    const std::string_view t = trimmed(line);
    const std::string_view digits = t.empty() ? t : t.substr(1);
    if (digits.size() % 2 != 0) throw core::ValueError("Odd number of hexadecimal digits in HEX line");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2 + 1);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
        if (hi < 0 || lo < 0) throw core::ValueError("Invalid hexadecimal digit in HEX line");
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // An odd byte count gets a zero byte so the last byte still reaches a word, and the zero
    // changes no checksum sum. ":00000001FF" becomes the words 0x0000, 0x0001, 0xFF00.
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

std::vector<std::uint16_t> bytes_to_words(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint16_t> words;
    words.reserve(bytes.size() / 2);
    // A lone last byte would be dropped; hex_line_to_byte_list never leaves one.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    return words;
}

void validate_hex_lines(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (is_blank_line(lines[i])) continue;
        const std::string fault = fault_of(lines[i]);
        if (!fault.empty()) throw HexFileError("Invalid HEX file, line " + std::to_string(i + 1) + ": " + fault);
    }
}

void validate_firmware(const std::vector<std::string>& lines) {
    validate_hex_lines(lines);
    constexpr std::uint8_t data_record = 0x00, end_of_file_record = 0x01;
    bool has_data = false;
    std::optional<std::uint8_t> last_type;
    for (const std::string& line : lines) {
        if (is_blank_line(line)) continue;
        // Byte 3 is the record type, after the count and address. at(3) cannot fail once every
        // record has at least five bytes.
        last_type = hex_line_to_byte_list(line).at(3);
        has_data = has_data || *last_type == data_record;
    }
    if (!has_data) throw HexFileError("Invalid HEX file: no data record, nothing to program");
    // Only the last non-blank record decides: data after an end-of-file record fails, but blank
    // lines after it do not.
    if (last_type != end_of_file_record)
        throw HexFileError("Invalid HEX file: no end-of-file record, the file is incomplete");
}

}  // namespace devices
