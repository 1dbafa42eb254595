/*
 * Checks how register definitions turn raw Modbus values into text and numbers.
 * RegisterDef::to_str picks a rendering by its pformat and appends the unit, RegPart cuts bit
 * fields out of a value, and assemble joins words into one value. A Register stores both its value
 * and its text, and takes a running index from the static Register::counter, so construction order
 * decides its number. SWRev and HWRev parse and compare revision texts and refuse malformed ones
 * with a fixed message.
 */
#include "devices/modbus_objects.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "devices/zedad_device.h"

namespace {

using devices::HWRev;
using devices::RegisterDef;
using devices::RegPart;
using devices::SWRev;

// Sets only the format and unit, leaving every other field at its default.
RegisterDef fmt(std::string pformat, std::string unit = "") {
    RegisterDef r;
    r.pformat = std::move(pformat);
    r.unit = std::move(unit);
    return r;
}

struct FormatCase {
    const char* format;
    const char* unit;
    std::uint64_t value;
    const char* expected;
};

TEST(DisplayFormats, EachFormatRendersItsValue) {
    // Some worked values: dec8 keeps the low byte (0x1234 gives 0x34 = 52), and dec8s reads it as
    // signed (200 - 256 = -56). 2xdec8 puts the high byte first (0x1703 gives 23, then 3). In A.00
    // the high byte 1 is A and 5 is E, and the low byte is the two digits. For /10, 65526 reads as
    // signed -10, giving -1.0.
    const FormatCase cases[] = {
        {"dec", "mA", 24, "24mA"},
        {"dec8", "µs", 0x1234, "52µs"},
        {"dec8s", "", 127, "127"},
        {"dec8s", "", 128, "-128"},
        {"dec8s", "°C", 200, "-56°C"},
        {"dec16s", "", 65535, "-1"},
        {"dec16s", "", 32767, "32767"},
        {"2xdec8", "°C", 0x1703, "23°C  3°C"},
        {"2xdec8s", "V", 0xFF01, "-1 1"},
        {"4xdec8", "V", 0x01020304, "1V  2V  3V  4V"},
        {"4xdec8_rev", "", 0x01020304, "4  3  2  1"},
        {"2xdec16", "", (3u << 16) | 4, "3  4"},
        {"2xdec16/10", "V", (245u << 16) | 240, "24.5V  24.0V"},
        {"2xdec16/10", "", 3, "0.0  0.3"},
        {"4xdec16", "", 0x0001000200030004, "1  2  3  4"},
        {"4xdec16_rev", "h", 0x0001000200030004, "4h  3h  2h  1h"},
        {"4xdec16_rev_just", "", 0, "0      0      0      0    "},
        {"4xdec16_rev_just", "", 0x0000000100023039, "12345  2      1      0    "},
        {"4x/100_rev", "A", 0x0000000500003039, "123.45A  0.00A  0.05A  0.00A"},
        {"2xdec32", "", (7ull << 32) | 9, "7  9"},
        {"2xdec32_rev", "s", (7ull << 32) | 9, "9s  7s"},
        {"hex", "V", 255, "0xff"},
        {"bin", "V", 5, "0b101"},
        {"bin", "", 0, "0b0"},
        {"A.00", "", 1281, "E.01"},
        {"A.00", "", 1280, "E.00"},
        {"A.00", "", 256 + 12, "A.12"},
        {"wWW 20YY", "", (23u << 8) | 7, "w7 2023"},
        {"/10", "", 5, "0.5"},
        {"/10", "s", 65526, "-1.0s"},
        {"/100", "J", 12345, "123.45J"},
        {"/1000", "V", 24000, "24.00V"},
        // Rounded from the binary value: 1.005 is stored just below, 1.015 too.
        {"/1000", "", 1005, "1.00"},
        {"/1000", "", 1015, "1.01"},
        {"/100", "", 1, "0.01"},
        {"x16", "µs", 3, "48µs"},
        {"fan", "", 0x0132, "50%"},
        {"bitfield", "V", 7, "7"},
        {"x10", "V", 7, "7"},
        {"no such format", "V", 7, "7"},
    };
    // Names the format and value on failure, since the cases share one loop.
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.format, c.unit).to_str(c.value), c.expected) << c.format << " " << c.value;
}

// The bits from 10 up pick the list entry, and the low ten bits are divided by 100. For example,
// 1224 = 1024 + 200 gives list[1] and 2.00. Index 5 lies past the three-entry list, so the number
// itself shows, and 200 prints as the shortest decimal 2.0.
TEST(DisplayFormats, SoftIdRevUsesListThenFallsBackToShortestDecimal) {
    RegisterDef r = fmt("soft_id_rev");
    r.list = {"Unknow", "ZeDAD", "Boot"};
    EXPECT_EQ(r.to_str(1224), "ZeDAD 2.00");
    EXPECT_EQ(r.to_str(2248), "Boot 2.00");
    EXPECT_EQ(r.to_str((1u << 10) | 105), "ZeDAD 1.05");
    EXPECT_EQ(r.to_str((5u << 10) | 200), "5 2.0");
    EXPECT_EQ(r.to_str((5u << 10) | 245), "5 2.45");
}

// Codes present in rst_dict show their text; 12 and 15 have none and print as the bare number
// without the unit.
TEST(DisplayFormats, DictShowsTextOrBareNumber) {
    RegisterDef r = fmt("dict", "V");
    r.dict = devices::rst_dict();
    EXPECT_EQ(r.to_str(1), "Power ON");
    EXPECT_EQ(r.to_str(11), "Bad IRQ depreciated");
    EXPECT_EQ(r.to_str(12), "12");
    EXPECT_EQ(r.to_str(15), "15");
}

RegPart part(int position, int nb_bits, std::string pformat = "dec", std::string unit = "",
             devices::ValueDict dict = {}) {
    RegPart p;
    p.position = position;
    p.nb_bits = nb_bits;
    p.pformat = std::move(pformat);
    p.unit = std::move(unit);
    p.dict = std::move(dict);
    return p;
}

// In trig, 513 = 0x201 splits low part first into 1, 0, 2 and 0, shown as IN1, ----, IN2 and ----.
// In modes, 17 gives bits 0-3 = 1 (Bursts) and bits 4-5 = 1 (ON). In limits, 25645 = 0x642D gives
// 45 then 100, each part with its own unit.
TEST(DisplayFormats, PartFormatsWorkedExamples) {
    RegisterDef sel = fmt("input_select");
    sel.parts = {part(0, 4), part(4, 4), part(8, 4), part(12, 4)};
    EXPECT_EQ(sel.to_str(63649), "  1   SL0 SL2 IN1");
    EXPECT_EQ(sel.to_str(0x7C00), "ERR ERR   0     0  ") << "only the very last blank goes";

    RegisterDef alt = fmt("alt_input_select");
    alt.parts = sel.parts;
    EXPECT_EQ(alt.to_str(0x8701), "ERR   1     0   IN1");

    RegisterDef trig = fmt("trig_input_select");
    trig.parts = {part(0, 3), part(4, 3), part(8, 3), part(12, 3)};
    EXPECT_EQ(trig.to_str(513), "IN1 ---- IN2 ----");

    RegisterDef modes = fmt("parts");
    modes.parts = {part(0, 4, "dict", "", {{"Ftime", 0}, {"Bursts", 1}, {"Reg.", 2}}),
                   part(4, 2, "dict", "", {{"OFF", 0}, {"ON", 1}, {"Relax", 2}})};
    EXPECT_EQ(modes.to_str(17), "Bursts ON");
    EXPECT_EQ(modes.to_str(0x37), "7 3") << "values without text fall back to numbers";

    RegisterDef limits = fmt("parts");
    limits.parts = {part(0, 8, "dec", "°C"), part(8, 8, "dec", "W")};
    EXPECT_EQ(limits.to_str(25645), "45°C 100W");
}

TEST(DisplayFormats, PartFormatsWithoutPartsGiveEmptyText) {
    for (const char* f : {"parts", "input_select", "trig_input_select", "alt_input_select"})
        EXPECT_EQ(fmt(f).to_str(5), "");
}

// value_of shifts right by position and keeps nb_bits bits: 0xFFFF >> 4 & 7 = 7 and 0xA000 >> 12 =
// 10.
TEST(RegPart, ValueIsShiftedAndMasked) {
    EXPECT_EQ(part(4, 3).value_of(0xFFFF), 7u);
    EXPECT_EQ(part(0, 16).value_of(0x1234), 0x1234u);
    EXPECT_EQ(part(12, 4).value_of(0xA000), 10u);
}

// The first word is the lowest, so {1, 2} gives 1 + 2 * 65536 = 131073. The 8lsb and 8msb sizes
// keep one byte of a single word.
TEST(Register, SizesAssembleWordsLowFirst) {
    RegisterDef r;
    r.size = "32";
    EXPECT_EQ(r.assemble({1, 2}), 131073u);
    r.size = "64";
    EXPECT_EQ(r.assemble({1, 2, 3, 4}), 0x0004000300020001u);
    r.size = "8lsb";
    EXPECT_EQ(r.assemble({0x1234}), 0x34u);
    r.size = "8msb";
    EXPECT_EQ(r.assemble({0x1234}), 0x12u);
}

TEST(Register, SetvalueStoresValueAndText) {
    // No text exists until a value is set; setvalue then renders 246 through dec8s as 246 - 256 =
    // -10 with the unit.
    devices::Register r("T", "Temperature", 269, 3, "ro", "dec8s", {}, "16", "°C");
    EXPECT_FALSE(r.string.has_value());
    r.setvalue(246);
    EXPECT_EQ(r.value, 246u);
    EXPECT_EQ(r.string, "-10°C");
}

// Every Register construction takes counter as its index and bumps it, ZeDAD records included.
// Each ZeDAD builds 102 registers, so the second driver's first index lies 102 past the first
// one's.
TEST(Register, IndexRunsOnAcrossDriversAndRecords) {
    const int before = devices::Register::counter;
    devices::Register a("A", "a", 0);
    EXPECT_EQ(a.index, before);
    devices::ZeDAD first;
    EXPECT_EQ(first.reg_list.front().index, before + 1);
    devices::ZeDAD second;
    EXPECT_EQ(second.reg_list.front().index, before + 1 + 102);
    devices::Register b("B", "b", 1);
    EXPECT_EQ(b.index, before + 1 + 2 * 102);
    EXPECT_EQ(devices::Register::counter, before + 2 + 2 * 102);
}

// Reading needs both a driver and a link; a bare Register and a ZeDAD built without a link both
// throw core::IoError.
TEST(Register, ReadWithoutDriverOrLinkIsAnIoError) {
    devices::Register r("A", "a", 0);
    EXPECT_THROW(r.read(1), core::IoError);
    devices::ZeDAD unbound;
    EXPECT_THROW(unbound.reg_list.front().read(1), core::IoError);
}

// The part after the dot is a number, so 1.5 equals 1.05 and prints with two digits. Comparison is
// numeric, so 2.10 > 2.9 since 10 > 9, and a plain string operand is parsed first.
TEST(SWRev, ParsesComparesAndPrints) {
    EXPECT_EQ(SWRev("1.5"), SWRev("1.05"));
    EXPECT_EQ(SWRev("1.5").str(), "1.05");
    EXPECT_EQ(SWRev("2.10").str(), "2.10");
    EXPECT_GT(SWRev("2.10"), "2.9");
    EXPECT_LT(SWRev("1.99"), "2.0");
    EXPECT_GE(SWRev("12.00"), "12.0");
    EXPECT_EQ(SWRev("3.07"), "3.7");
}

TEST(SWRev, RefusesMalformedTextWithQuotedMessage) {
    // The cases cover extra dots, letters, empty parts, a sign, a leading blank and a major too
    // large to hold. Each gets the same French message quoting the text.
    for (const char* bad : {"1.2.3", "a.01", "1.", "", ".5", "1", "1.-2", " 1.2", "99999999999999999999.1"}) {
        try {
            SWRev r(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Format invalide pour SWRev: '") + bad + "', attendu 'x.yy' ou 'xx.yy'");
        }
    }
    // An unparsable comparison operand throws just like a bad constructor argument.
    EXPECT_THROW((void)(SWRev("1.0") < "x"), core::ValueError);
}

// Exactly one letter, a dot and two digits are accepted; the letter is upper-cased before storing
// and comparing.
TEST(HWRev, ParsesUpperCasesComparesAndRefuses) {
    EXPECT_EQ(HWRev("b.07").str(), "B.07");
    EXPECT_EQ(HWRev("b.02"), HWRev("B.02"));
    EXPECT_LT(HWRev("A.99"), "B.00");
    EXPECT_GT(HWRev("B.03"), "b.02");
    for (const char* bad : {"B.2", "BB.02", "2.02", "B-02", "B.0x", ""}) {
        try {
            HWRev r(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Format invalide pour HWRev: '") + bad + "', attendu 'X.yy'");
        }
    }
}

}  // namespace
