/*
 * Checks how counter areas read from a device are shown, both as CSV lines and as six texts per
 * area. Each area is eight words: three counts of two words each, low word first (1 * 65536 +
 * 34465 = 100001), then a word whose high and low bytes are signed minimum and maximum
 * temperatures, then a checksum word. Changing either the last word or a data word makes the CSV
 * state corrupt. An all-ones area counts as empty even when its read failed.
 */
#include "procedures/counter_areas.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

devices::Area area_of(std::array<std::uint16_t, 8> words, bool read_error = false) {
    devices::Area a;
    a.data = words;
    a.read_error = read_error;
    return a;
}

const std::array<std::uint16_t, 8> example = {34465, 1, 34466, 1, 34467, 1, 1842, 21992};
const std::array<std::uint16_t, 8> erased = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};

TEST(CounterAreasCsv, OneLinePerAreaInTheFixedColumnOrder) {
    std::array<std::uint16_t, 8> damaged = example;
    damaged[7] = 1;
    std::array<std::uint16_t, 8> frosty = example;
    // High byte 0xF6 gives the minimum and low byte 0xFF gives the maximum. The CRC word is
    // unchanged, but the CSV still reports this area as corrupt.
    frosty[6] = 0xF6FF;  // -10 °C and -1 °C
    // The states, in order: valid, empty (all ones), error (read failed), a changed checksum word
    // and a changed data word.
    const std::vector<devices::Area> areas = {area_of(example), area_of(erased), area_of(example, true),
                                              area_of(damaged), area_of(frosty)};

    std::istringstream csv(procedures::areas_csv(areas));
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) lines.push_back(line);

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "area,start count,time count,flash count,min,max,CRC,state",
                         "0,100001,100002,100003,7,50,21992,valid",
                         "1,,,,,,,empty",
                         "2,,,,,,,error",
                         "3,100001,100002,100003,7,50,1,corrupt",
                         "4,100001,100002,100003,-10,-1,21992,corrupt",
                     }));
}

TEST(CounterAreaTexts, NumbersOfAReadAreaElseItsState) {
    std::array<std::uint16_t, 8> damaged = example;
    // 0xFF00 gives a minimum of -1 and a maximum of 0. The area texts still show the numbers; the
    // checksum plays no part in them.
    damaged[6] = 65280;  // -1 °C and 0 °C
    using Texts = std::array<std::string, 6>;
    const struct {
        devices::Area area;
        Texts texts;
    } cases[] = {
        {area_of(example), {"100001", "100002", "100003", "7°C", "50°C", "21992"}},
        {area_of(damaged), {"100001", "100002", "100003", "-1°C", "0°C", "21992"}},
        {area_of(erased), {"Empty", "Empty", "Empty", "Empty", "Empty", "Empty"}},
        {area_of(erased, true), {"Empty", "Empty", "Empty", "Empty", "Empty", "Empty"}},
        {area_of({}, true), {"Error", "Error", "Error", "Error", "Error", "Error"}},
    };
    for (const auto& c : cases) EXPECT_EQ(procedures::area_texts(c.area), c.texts) << c.texts[0];
}

}  // namespace
