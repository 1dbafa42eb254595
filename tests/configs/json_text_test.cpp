/*
 * Tests the JSON text layer against fixed expected output. Reference vectors tie parse_json,
 * editor_text, canonical_text and compute_checksum together for each input. Separate tests pin the
 * number forms of format_float, the rejection of malformed input as core::ValueError, and the
 * nesting depth limit.
 */
#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "configs/json_text.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>

using configs::Json;

namespace {

// Each vector has name, input, editor, canonical and checksum members, and all vectors share one
// key member.
Json python_vectors() { return configs::read_json_file(CONFIGS_TEST_DATA "/checksum_vectors.json"); }

}  // namespace

// Reference values from Python's json module (indent=0 / indent=4) and zlib.
TEST(JsonText, MatchesPythonCanonicalEditorTextAndChecksum) {
    const Json data = python_vectors();
    const std::string key = data["key"];
    // This guards against an empty or cut-down vector file letting the loop pass without checking
    // anything.
    ASSERT_GE(data["vectors"].size(), 15u);
    for (const Json& v : data["vectors"]) {
        SCOPED_TRACE(v["name"].get<std::string>());
        Json parsed = configs::parse_json(v["input"].get<std::string>());
        EXPECT_EQ(configs::editor_text(parsed), v["editor"].get<std::string>());
        EXPECT_EQ(configs::compute_checksum(parsed, key), v["checksum"].get<std::uint32_t>());
        EXPECT_EQ(configs::canonical_text(parsed), v["canonical"].get<std::string>());
    }
}

// Integral values keep a trailing .0, and plain notation holds from 1e-4 up to 1e15. Outside that
// range an exponent with a sign and at least two digits is used, so 1e-5 gives "1e-05". The
// 1.2345678901234567e17 case expects the shortest digits that read back as the same double.
TEST(JsonText, FloatForms) {
    // clang-format off
    const std::pair<double, const char*> cases[] = {
        {100.0, "100.0"},        {1e15, "1000000000000000.0"}, {1e16, "1e+16"},
        {1e-4, "0.0001"},        {1e-5, "1e-05"},              {-0.0, "-0.0"},
        {0.1, "0.1"},            {-2.5e-7, "-2.5e-07"},        {1.2345678901234567e17, "1.2345678901234566e+17"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    // clang-format on
    for (const auto& [value, text] : cases) EXPECT_EQ(configs::format_float(value), text);
}

// Each text must throw core::ValueError. Any other exception escapes the catch and fails the test,
// and acceptance is reported by ADD_FAILURE.
TEST(JsonText, MalformedTextIsAValueError) {
    // clang-format off
    const std::string bad[] = {
        "",
        "{",
        "{\"a\": }",
        "[1,]",
        "{\"a\": 1} x",
        "{\"a\": NaN}",
        "{\"a\": 1e400}",                       // overflows to infinity
        "{\"a\": 123456789012345678901234567890}",  // would lose digits
        "{\"a\": -9223372036854775809}",
        "{\"a\": \"\xff\"}",                     // not UTF-8
        "{\"a\": \"\\ud800\"}",                  // lone surrogate
        std::string(1000, '[') + std::string(1000, ']'),
    };
    // clang-format on
    for (const auto& text : bad) {
        SCOPED_TRACE(text.substr(0, 40));
        try {
            configs::parse_json(text);
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& e) {
            // The message must be the program's own wording, not a library message beginning
            // "[json.exception", and it must not be empty.
            EXPECT_FALSE(std::string(e.what()).starts_with("[json.exception")) << e.what();
            EXPECT_NE(std::string(e.what()), "");
        }
    }
}

// Exactly max_json_depth levels must parse and survive a canonical_text round trip, while the 1000
// levels in the malformed list are refused.
TEST(JsonText, NestingUpToTheLimitIsRead) {
    const int depth = configs::max_json_depth;
    const Json deep = configs::parse_json(std::string(depth, '[') + std::string(depth, ']'));
    EXPECT_EQ(configs::parse_json(configs::canonical_text(deep)), deep);
}
