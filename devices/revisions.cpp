// SWRev and HWRev: parsing and text form.
#include <cctype>
#include <charconv>

#include "core/errors.h"
#include "devices/modbus_objects.h"

namespace devices {

namespace {

// This is a plain ASCII digit test. An empty part is refused, so "1." and ".05" fail.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Pads only up to two characters: 5 gives "05", 12 stays "12" and 123 stays "123".
std::string two_digits_at_least(unsigned long long v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// Splits at the first dot and parses both sides as decimal, so "1.5" gives major 1 and minor 5. A
// part too large for its field makes from_chars report out of range, which also ends in
// ValueError.
SWRev::SWRev(std::string_view text) {
    auto fail = [&] {
        throw core::ValueError("Format invalide pour SWRev: '" + std::string(text) + "', attendu 'x.yy' ou 'xx.yy'");
    };
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) fail();
    const std::string_view a = text.substr(0, dot), b = text.substr(dot + 1);
    if (!all_digits(a) || !all_digits(b)) fail();  // also refuses a second "."
    if (std::from_chars(a.data(), a.data() + a.size(), major).ec != std::errc{}) fail();
    if (std::from_chars(b.data(), b.data() + b.size(), minor).ec != std::errc{}) fail();
}

// Minor always shows at least two digits, so text "1.5" comes back as "1.05".
std::string SWRev::str() const { return std::to_string(major) + "." + two_digits_at_least(minor); }

HWRev::HWRev(char letter, unsigned minor)
    : letter(static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))), minor(minor) {}

HWRev::HWRev(std::string_view text) {
    const bool ok = text.size() == 4 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == '.' &&
                    all_digits(text.substr(2));
    if (!ok) throw core::ValueError("Format invalide pour HWRev: '" + std::string(text) + "', attendu 'X.yy'");
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // Text "b.07" gives letter 'B' and minor 0*10 + 7 = 7.
    minor = static_cast<unsigned>((text[2] - '0') * 10 + (text[3] - '0'));
}

std::string HWRev::str() const { return std::string(1, letter) + "." + two_digits_at_least(minor); }

}  // namespace devices
