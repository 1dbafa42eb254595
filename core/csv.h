// One field of a CSV line (RFC 4180): as it stands, or quoted with its
// quotes doubled when it holds a separator, a quote or a line break.
#pragma once
#include <string>

namespace core {

inline std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace core
