// UTF-8 encoding and decoding at the sequence-length boundaries, malformed
// input, and Latin-1 bytes as text.
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, EncodesAndDecodesEverySequenceLength) {
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    // Each sequence length is tested at its lowest and highest code point, with one value inside
    // some of the ranges; 0x10FFFF is the highest code point.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x2589, "\xE2\x96\x89"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        EXPECT_EQ(core::utf8(c.cp), c.bytes);
        std::size_t pos = 0;
        // Decoding must consume exactly the bytes of one sequence.
        EXPECT_EQ(core::next_code_point(c.bytes, pos), c.cp);
        EXPECT_EQ(pos, c.bytes.size());
    }
    // A value above 0x10FFFF is still encoded, as a three-byte sequence.
    EXPECT_EQ(core::utf8(0x110000), "\xEF\xBF\xBD");
}

TEST(Text, MalformedSequenceGivesNoneAndSkipsOneByte) {
    // The inputs are a stray continuation byte, truncated sequences, a lead byte followed by a
    // non-continuation byte, and lead bytes outside UTF-8. Each yields nullopt and advances pos by
    // one byte, so decoding can resume.
    for (const std::string bad : {"\x80x", "\xC3", "\xE2\x96", "\xC3x", "\xE2\x96x", "\xF5\x80\x80\x80", "\xFF"}) {
        SCOPED_TRACE(bad);
        std::size_t pos = 0;
        EXPECT_EQ(core::next_code_point(bad, pos), std::nullopt);
        EXPECT_EQ(pos, 1u);
    }
}

TEST(Text, Latin1BytesBecomeTheirCharacters) {
    const std::uint8_t bytes[] = {'A', 0xE9, 0xFF, 0x00};
    // The NUL byte is appended separately because a string literal would end there.
    EXPECT_EQ(core::latin1_to_utf8(bytes, sizeof bytes), std::string("A\xC3\xA9\xC3\xBF", 5) + std::string(1, '\0'));
}

}  // namespace
