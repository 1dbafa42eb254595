/*
 * Checks the HEX line decoder and the file validator. hex_line_to_byte_list turns one text line
 * into bytes and pads them with a zero to an even count. bytes_to_words packs those bytes two at a
 * time, high byte first. validate_hex_lines refuses a file by throwing devices::HexFileError,
 * whose message names the first bad line and its fault.
 */
#include "devices/hex_file.h"

#include <gtest/gtest.h>

namespace {

using devices::bytes_to_words;
using devices::hex_line_to_byte_list;
using devices::validate_hex_lines;

TEST(HexPayload, DataRecordIsPaddedAndPackedHighByteFirst) {
    // The record is 21 bytes: count 0x10, two address bytes, the type, 16 data bytes and checksum
    // 0x78. One zero pad makes 22, and the pairs then give words such as 0x02,0x03 = 515.
    const auto bytes = hex_line_to_byte_list(":10000000000102030405060708090A0B0C0D0E0F78\n");
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[20], 0x78);
    EXPECT_EQ(bytes[21], 0);
    const auto words = bytes_to_words(bytes);
    ASSERT_EQ(words.size(), 11u);
    EXPECT_EQ((std::vector<std::uint16_t>(words.begin(), words.begin() + 5)),
              (std::vector<std::uint16_t>{4096, 0, 1, 515, 1029}));
}

TEST(HexPayload, EndOfFileAndBlankLines) {
    // Blanks and the line break around the record are dropped before decoding, leaving five bytes
    // plus one pad.
    EXPECT_EQ(hex_line_to_byte_list("  :00000001FF \r\n"), (std::vector<std::uint8_t>{0, 0, 0, 1, 255, 0}));
    // Lower-case digits decode the same; the pad makes the last word 0xFF00 = 65280.
    EXPECT_EQ(bytes_to_words(hex_line_to_byte_list(":00000001ff")), (std::vector<std::uint16_t>{0, 1, 65280}));
    EXPECT_TRUE(hex_line_to_byte_list("").empty());
    EXPECT_TRUE(hex_line_to_byte_list(" \n").empty());
}

TEST(HexPayload, RefusesNonHexAndOddDigits) {
    EXPECT_THROW(hex_line_to_byte_list(":0G"), core::ValueError);
    // Three digits leave no whole last byte, and the line is refused rather than padded.
    EXPECT_THROW(hex_line_to_byte_list(":000"), core::ValueError);
}

TEST(HexValidation, AcceptsAWellFormedFileWithBlankLines) {
    // The empty third line is skipped rather than refused. The first record sums to 0x0E, so its
    // checksum is 0x100 - 0x0E = 0xF2.
    EXPECT_NO_THROW(
        validate_hex_lines({":020000040800F2\n", ":10000000000102030405060708090A0B0C0D0E0F78", "", ":00000001FF\n"}));
}

TEST(HexValidation, NamesTheFirstBadLineAndItsFault) {
    struct Case {
        const char* line;
        const char* fault;
    } cases[] = {
        {"00000001FF", "missing record mark ':'"},
        {";00000001FF", "missing record mark ':'"},
        {":00000001F", "odd number of hexadecimal digits"},
        {":0000 0001FF", "not a hexadecimal digit"},
        {":00000001FG", "not a hexadecimal digit"},
        {":", "record too short"},
        {":00000001", "record too short"},
        {":01000001FF", "byte count does not match the record length"},
        {":0000000100", "checksum error"},
    };
    for (const auto& c : cases) {
        try {
            validate_hex_lines({":00000001FF", c.line, "::"});
            ADD_FAILURE() << "accepted " << c.line;
        } catch (const devices::HexFileError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid HEX file, line 2: ") + c.fault) << c.line;
        }
    }
}

TEST(HexValidation, RecordTooLongForOneRequestIsRefused) {
    // 242 data bytes: 247 bytes, one more than 123 words carry.
    std::string line = ":F2000000";
    // The checksum makes all record bytes sum to 0 mod 256. Address and type are zero, so only the
    // count and data add in: 0xF2 + 242 = 484, 484 % 256 = 228, 256 - 228 = 28, giving "1C". The
    // outer % 256 turns 256 into 00.
    unsigned sum = 0xF2;
    for (int i = 0; i < 242; ++i) line += "01", sum += 1;
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", (256 - sum % 256) % 256);
    EXPECT_THROW(validate_hex_lines({line + cs}), devices::HexFileError);
    // 241 data bytes still fit.
    line = ":F1000000";
    sum = 0xF1;
    for (int i = 0; i < 241; ++i) line += "01", sum += 1;
    std::snprintf(cs, sizeof cs, "%02X", (256 - sum % 256) % 256);
    EXPECT_NO_THROW(validate_hex_lines({line + cs}));
}

}  // namespace
