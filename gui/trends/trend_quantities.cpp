/*
 * Maps a register's display format to the numbers its text shows. scale_of() looks the format up
 * in the not-drawn list, then in the scales table, and otherwise falls back to plain.
 * quantities_of() makes one Quantity per number, each carrying the format's extract function and
 * the index it passes. Formats shown without a unit give quantities with an empty unit.
 */
#include "gui/trends/trend_quantities.h"

#include "devices/modbus_objects.h"

#include <array>
#include <string_view>

namespace gui {

namespace {

using Extract = double (*)(std::uint64_t v, int k);

std::int64_t s(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::uint64_t byte(std::uint64_t v, int n) { return (v >> (8 * n)) & 0xFFu; }
std::uint64_t word(std::uint64_t v, int n) { return (v >> (16 * n)) & 0xFFFFu; }
// Reads a byte as two's complement, so 200 gives -56.
double signed_byte(std::uint64_t b) { return b >= 128 ? static_cast<double>(s(b) - 256) : static_cast<double>(b); }

// How each display format turns a value into the numbers its text shows.
struct Scale {
    std::string_view format;
    // The multi-number names without _rev read the most significant part first, and the _rev names
    // read the least significant part first. For example, 0x0001000200030004 gives 1, 2, 3, 4
    // under 4xdec16 and 4, 3, 2, 1 under 4xdec16_rev.
    int numbers;
    bool with_unit;
    // Receives the whole register value and the number's index from 0. Under dec16s and /10,
    // 0xFFF6 reads as 16-bit two's complement: it gives -10 and -1.0.
    Extract extract;
};

// clang-format off
constexpr std::array scales{
    Scale{"dec",              1, true,  [](std::uint64_t v, int) { return static_cast<double>(v); }},
    Scale{"dec8",             1, true,  [](std::uint64_t v, int) { return static_cast<double>(byte(v, 0)); }},
    Scale{"dec8s",            1, true,  [](std::uint64_t v, int) { return static_cast<double>(s(v) - 256 * s(v >> 7)); }},
    Scale{"dec16s",           1, true,  [](std::uint64_t v, int) { return static_cast<double>(s(v) - 65536 * s(v >> 15)); }},
    Scale{"/10",              1, true,  [](std::uint64_t v, int) { return static_cast<double>(s(v) - 65536 * s(v >> 15)) / 10; }},
    Scale{"/100",             1, true,  [](std::uint64_t v, int) { return static_cast<double>(v) / 100; }},
    Scale{"/1000",            1, true,  [](std::uint64_t v, int) { return static_cast<double>(v) / 1000; }},
    Scale{"x16",              1, true,  [](std::uint64_t v, int) { return static_cast<double>(v * 16); }},
    Scale{"2xdec8",           2, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v >> 8 : byte(v, 0)); }},
    Scale{"2xdec8s",          2, false, [](std::uint64_t v, int k) { return signed_byte(byte(v, 1 - k)); }},
    Scale{"4xdec8",           4, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v >> 24 : byte(v, 3 - k)); }},
    Scale{"4xdec8_rev",       4, true,  [](std::uint64_t v, int k) { return static_cast<double>(byte(v, k)); }},
    Scale{"2xdec16",          2, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v >> 16 : word(v, 0)); }},
    Scale{"2xdec16/10",       2, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v >> 16 : word(v, 0)) / 10; }},
    Scale{"4xdec16",          4, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v >> 48 : word(v, 3 - k)); }},
    Scale{"4xdec16_rev",      4, true,  [](std::uint64_t v, int k) { return static_cast<double>(word(v, k)); }},
    Scale{"4xdec16_rev_just", 4, false, [](std::uint64_t v, int k) { return static_cast<double>(word(v, k)); }},
    Scale{"4x/100_rev",       4, true,  [](std::uint64_t v, int k) { return static_cast<double>(word(v, k)) / 100; }},
    Scale{"2xdec32",          2, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v >> 32 : v & 0xFFFFFFFFu); }},
    Scale{"2xdec32_rev",      2, true,  [](std::uint64_t v, int k) { return static_cast<double>(k == 0 ? v & 0xFFFFFFFFu : v >> 32); }},
};
// Texts that name rather than measure: nothing to draw.
constexpr std::array<std::string_view, 11> not_drawn{
    "bitfield", "hex", "bin", "A.00", "wWW 20YY", "soft_id_rev", "dict", "parts",
    "trig_input_select", "input_select", "alt_input_select",
};
// clang-format on

// Any other format shows the bare value in decimal.
constexpr Scale plain{"", 1, false, [](std::uint64_t v, int) { return static_cast<double>(v); }};

// Returns null only for a format that names rather than measures. An unknown format gets plain,
// not null.
const Scale* scale_of(std::string_view format) {
    for (std::string_view name : not_drawn)
        if (name == format) return nullptr;
    for (const Scale& scale : scales)
        if (scale.format == format) return &scale;
    return &plain;
}

}  // namespace

std::vector<Quantity> quantities_of(const devices::RegisterDef& reg) {
    const Scale* scale = scale_of(reg.pformat);
    if (!scale) return {};
    // Formats shown without a unit, plain among them, drop the register's unit.
    const std::string unit = scale->with_unit ? reg.unit : std::string();
    if (scale->numbers == 1) return {Quantity{reg.label, unit, 0, scale->extract}};
    std::vector<Quantity> out;
    // A register labelled Temp in 2xdec16/10 gives Temp #1 from the bits above the low word and
    // Temp #2 from the low word, both divided by 10.
    for (int k = 0; k < scale->numbers; ++k)
        out.push_back({reg.label + " #" + std::to_string(k + 1), unit, k, scale->extract});
    return out;
}

}  // namespace gui
