// JSON reading and writing with the exact text forms the settings files rely
// on: member order kept, duplicate names folded (first position, last value),
// every non-ASCII character escaped, floats in their shortest round-trip form.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace configs {

// Objects keep their members in file order.
using Json = nlohmann::ordered_json;

// Deeper documents are refused: no settings file nests, and the writers recurse.
inline constexpr int max_json_depth = 256;

// Parses `text`; malformed text, integers beyond 64 bits (which would lose
// digits) and over-deep nesting are a core::ValueError.
Json parse_json(std::string_view text);

// Serialises `value`. indent 0 is the checksum's canonical text: one member
// or element per line, no indentation. indent > 0 is the editors' layout.
// Never a final line feed.
std::string dumps(const Json& value, int indent);

// Shortest text that reads back to `value`, with ".0" on whole numbers and
// exponent form from 1e16 up and below 1e-4; NaN, Infinity, -Infinity.
std::string format_float(double value);

// `text` (UTF-8) as a double-quoted JSON string, ASCII only.
std::string quote_string(std::string_view text);

}  // namespace configs
