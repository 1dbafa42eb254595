// RegisterDef::to_str: one renderer per display format name.
#include <charconv>
#include <functional>
#include <string>
#include <unordered_map>

#include "devices/modbus_objects.h"
#include "core/text.h"

namespace devices {

namespace {

using u64 = std::uint64_t;
using Renderer = std::function<std::string(const RegisterDef&, u64)>;

// Overloads for the raw unsigned value and for results of signed_by_formula, so negative numbers
// keep their minus sign.
std::string dec(u64 v) { return std::to_string(v); }
std::string dec(std::int64_t v) { return std::to_string(v); }

// Byte or 16-bit word n, counted from the least significant end: byte_of(0x1234, 1) is 0x12, and
// word_of(0x12345678, 1) is 0x1234.
std::uint64_t byte_of(u64 v, int n) { return (v >> (8 * n)) & 0xFF; }
std::uint64_t word_of(u64 v, int n) { return (v >> (16 * n)) & 0xFFFF; }

// v - (1 << bits) * (v >> (bits - 1)), computed modulo 2^64 so that values
// wider than `bits` give the same result as unbounded arithmetic would.
std::int64_t signed_by_formula(u64 v, int bits) {
    // Example: v = 0xFF with bits = 8 gives 255 - 256 * 1 = -1, and v = 0x7F gives 127. The value
    // is not masked, so v = 0x1FF gives 511 - 256 * 3 = -257.
    return static_cast<std::int64_t>(v - (u64{1} << bits) * (v >> (bits - 1)));
}

// Fewest digits that read back to the same double, always with a point.
std::string shortest(double x) {
    char buf[64];
    // Fixed notation with no precision asks to_chars for the shortest digits that read back
    // exactly. A whole number comes out without a point, so 3.0 prints as "3" and gets ".0", while
    // 2.5 stays "2.5".
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Exactly `decimals` digits after the point, rounded from the double's exact value.
std::string fixed(double x, int decimals) {
    char buf[64];
    // Example: 1234 / 100 with two decimals gives "12.34", and 5 / 100 gives "0.05".
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

std::string join(const std::vector<std::string>& pieces, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) out += (i ? sep : "") + pieces[i];
    return out;
}

// Every value carries the register's unit, and the pieces are two spaces apart: unit "V" with {12,
// 5} gives "12V  5V".
std::string with_unit_each(const RegisterDef& r, std::initializer_list<u64> values) {
    std::vector<std::string> pieces;
    for (u64 v : values) pieces.push_back(dec(v) + r.unit);
    return join(pieces, "  ");
}

void drop_last(std::string& s) {
    if (!s.empty()) s.pop_back();
}

std::string pad2(u64 v) { return v < 10 ? "0" + dec(v) : dec(v); }

std::string parts_text(const RegisterDef& r, u64 v) {
    std::string out;
    for (const RegPart& p : r.parts) {
        const u64 pv = p.value_of(v);
        const std::string* text = nullptr;
        // Only a part whose own format is "dict" looks up a name, and the first entry whose value
        // matches wins. Any other part, or a value with no entry, shows its number and the part's
        // unit.
        if (p.pformat == "dict")
            for (const auto& [name, value] : p.dict)
                if (static_cast<u64>(value) == pv) {
                    text = &name;
                    break;
                }
        // Each piece ends with one space. The loop below strips the whole trailing run, so a name
        // that itself ends in blanks loses them when it comes last.
        out += text ? *text + " " : dec(pv) + p.unit + " ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string trig_input_select(const RegisterDef& r, u64 v) {
    std::string out;
    for (const RegPart& p : r.parts) {
        const u64 pv = p.value_of(v);
        // Parts go in map order: a zero part reads "----" and any other n reads "INn". Parts 0 and
        // 3 give "---- IN3".
        out += pv == 0 ? "---- " : "IN" + dec(pv) + " ";
    }
    drop_last(out);
    return out;
}

// Pieces go in front, so the last part shows first.
std::string selector_text(const RegisterDef& r, u64 v, const std::function<std::string(u64)>& piece) {
    std::string out;
    // Example with part values 2 then 0: out is "IN2 " first, then "  0   IN2 ", and drop_last
    // trims it to "  0   IN2". Only one character goes, so a first part showing "  0   " keeps two
    // trailing spaces.
    for (const RegPart& p : r.parts) out = piece(p.value_of(v)) + out;
    drop_last(out);
    return out;
}

std::string input_select_piece(u64 n) {
    // 0 and 15 show as constant levels, 1 to 6 as inputs, and 8 to 11 as SL0 to SL3. 7, 12 to 14
    // and anything above 15 read "ERR".
    if (n == 0) return "  0   ";
    if (n >= 1 && n <= 6) return "IN" + dec(n) + " ";
    if (n >= 8 && n <= 11) return "SL" + dec(n - 8) + " ";
    if (n == 15) return "  1   ";
    return "ERR ";
}

std::string alt_input_select_piece(u64 n) {
    if (n == 0) return "  0   ";
    if (n >= 1 && n <= 6) return "IN" + dec(n) + " ";
    if (n == 7) return "  1   ";
    return "ERR ";
}

std::string soft_id_rev(const RegisterDef& r, u64 v) {
    // The bits above the tenth are the id, and the low ten bits are the revision in hundredths (0
    // to 10.23). v = 2 * 1024 + 123 gives id 2, revision 1.23.
    const u64 id = v >> 10;
    const double rev = static_cast<double>(v & 1023) / 100;
    // A listed id shows its name and exactly two decimals; an unlisted one shows its number and
    // the shortest form. So revision 120 reads "1.20" in the first case and "1.2" in the second.
    if (id < r.list.size()) return r.list[id] + " " + fixed(rev, 2);
    return dec(id) + " " + shortest(rev);
}

std::string ljust5(u64 v) {
    std::string s = dec(v);
    // Pads on the right to five characters and keeps a longer number whole: 42 gives "42   ".
    if (s.size() < 5) s.append(5 - s.size(), ' ');
    return s;
}

// Two's complement of one byte, with b in 0..255: 0xFE gives 254 - 256 = -2, and 0x7F stays 127.
std::string signed_byte(u64 b) { return dec(static_cast<std::int64_t>(b) - ((b & 0x80) ? 256 : 0)); }

// Built once, on the first call, and keyed by the register's pformat. Every renderer receives the
// RegisterDef for its unit, parts, list or dict.
const std::unordered_map<std::string, Renderer>& renderers() {
    // clang-format off
    static const std::unordered_map<std::string, Renderer> table = {
        {"dec", [](const RegisterDef& r, u64 v) { return dec(v) + r.unit; }},
        {"dec8", [](const RegisterDef& r, u64 v) { return dec(byte_of(v, 0)) + r.unit; }},
        {"dec8s", [](const RegisterDef& r, u64 v) { return dec(signed_by_formula(v, 8)) + r.unit; }},
        {"dec16s", [](const RegisterDef& r, u64 v) { return dec(signed_by_formula(v, 16)) + r.unit; }},
        {"2xdec8", [](const RegisterDef& r, u64 v) { return with_unit_each(r, {v >> 8, byte_of(v, 0)}); }},
        {"2xdec8s",
         [](const RegisterDef&, u64 v) { return signed_byte(byte_of(v, 1)) + " " + signed_byte(byte_of(v, 0)); }},
        {"4xdec8",
         [](const RegisterDef& r, u64 v) {
             // The top piece is v >> 24 unmasked, so it carries every bit above the low three
             // bytes. 0x0A0B0C0D with unit "u" gives "10u  11u  12u  13u".
             return with_unit_each(r, {v >> 24, byte_of(v, 2), byte_of(v, 1), byte_of(v, 0)});
         }},
        {"4xdec8_rev",
         [](const RegisterDef& r, u64 v) {
             return with_unit_each(r, {byte_of(v, 0), byte_of(v, 1), byte_of(v, 2), byte_of(v, 3)});
         }},
        {"2xdec16", [](const RegisterDef& r, u64 v) { return with_unit_each(r, {v >> 16, word_of(v, 0)}); }},
        {"2xdec16/10",
         [](const RegisterDef& r, u64 v) {
             // The high part (all bits above 16) and the low word, each in tenths: 0x00FA0064
             // gives "25.0" and "10.0", each followed by the unit.
             return shortest(static_cast<double>(v >> 16) / 10) + r.unit + "  " +
                    shortest(static_cast<double>(word_of(v, 0)) / 10) + r.unit;
         }},
        {"4xdec16",
         [](const RegisterDef& r, u64 v) {
             return with_unit_each(r, {v >> 48, word_of(v, 2), word_of(v, 1), word_of(v, 0)});
         }},
        {"4xdec16_rev",
         [](const RegisterDef& r, u64 v) {
             return with_unit_each(r, {word_of(v, 0), word_of(v, 1), word_of(v, 2), v >> 48});
         }},
        {"4xdec16_rev_just",
         [](const RegisterDef&, u64 v) {
             return join({ljust5(word_of(v, 0)), ljust5(word_of(v, 1)), ljust5(word_of(v, 2)), ljust5(v >> 48)},
                         "  ");
         }},
        {"4x/100_rev",
         [](const RegisterDef& r, u64 v) {
             std::vector<std::string> pieces;
             for (u64 w : {word_of(v, 0), word_of(v, 1), word_of(v, 2), v >> 48})
                 pieces.push_back(fixed(static_cast<double>(w) / 100, 2) + r.unit);
             return join(pieces, "  ");
         }},
        {"2xdec32", [](const RegisterDef& r, u64 v) { return with_unit_each(r, {v >> 32, v & 0xFFFFFFFFu}); }},
        {"2xdec32_rev",
         [](const RegisterDef& r, u64 v) { return with_unit_each(r, {v & 0xFFFFFFFFu, v >> 32}); }},
        {"hex",
         [](const RegisterDef&, u64 v) {
             char buf[24];
             // Lowercase digits without leading zeros: 255 gives "0xff", and 0 gives "0x0".
             auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
             return "0x" + std::string(buf, res.ptr);
         }},
        {"bin",
         [](const RegisterDef&, u64 v) {
             char buf[72];
             auto res = std::to_chars(buf, buf + sizeof buf, v, 2);
             return "0b" + std::string(buf, res.ptr);
         }},
        {"A.00", [](const RegisterDef&, u64 v) { return core::utf8(static_cast<char32_t>(64 + (v >> 8))) + "." + pad2(byte_of(v, 0)); }},
        {"wWW 20YY",
         [](const RegisterDef&, u64 v) { return "w" + dec(byte_of(v, 0)) + " " + dec(2000 + (v >> 8)); }},
        {"soft_id_rev", soft_id_rev},
        {"/10",
         [](const RegisterDef& r, u64 v) {
             // The value is read as signed 16-bit, then in tenths: 0xFFF6 is -10 and shows "-1.0".
             // The /100 and /1000 formats stay unsigned, and /1000 keeps two decimals, so 1234
             // shows "1.23".
             return fixed(static_cast<double>(signed_by_formula(v, 16)) / 10, 1) + r.unit;
         }},
        {"/100", [](const RegisterDef& r, u64 v) { return fixed(static_cast<double>(v) / 100, 2) + r.unit; }},
        {"/1000", [](const RegisterDef& r, u64 v) { return fixed(static_cast<double>(v) / 1000, 2) + r.unit; }},
        {"x16", [](const RegisterDef& r, u64 v) { return dec(v * 16) + r.unit; }},
        {"dict",
         [](const RegisterDef& r, u64 v) {
             // r.dict is keyed by the raw value; a value without an entry shows its number, with
             // no unit.
             auto it = r.dict.find(v);
             return it != r.dict.end() ? it->second : dec(v);
         }},
        {"parts", parts_text},
        {"trig_input_select", trig_input_select},
        {"input_select", [](const RegisterDef& r, u64 v) { return selector_text(r, v, input_select_piece); }},
        {"alt_input_select",
         [](const RegisterDef& r, u64 v) { return selector_text(r, v, alt_input_select_piece); }},
        // Fan command or speed: the low byte is a percentage.
        {"fan", [](const RegisterDef&, u64 v) { return dec(byte_of(v, 0)) + "%"; }},
    };
    // clang-format on
    return table;
}

}  // namespace

std::string RegisterDef::to_str(std::uint64_t v) const {
    const auto& table = renderers();
    auto it = table.find(pformat);
    // Unknown names ("bitfield", "list", "x10", ...) show the bare number.
    return it != table.end() ? it->second(*this, v) : dec(v);
}

}  // namespace devices
