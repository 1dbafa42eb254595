/*
 * Each table is built once, on the first call, as a function-local static, and every call returns
 * a reference to that one instance. Since C++11 this first build is thread-safe. The maps keep the
 * functions themselves, so a table is built only when it is first used. The numbers are the raw
 * field values; a value with no text has no entry.
 */
#include "devices/value_tables.h"

#include <string>

namespace devices {

// Values 0 to 6, so the 3-bit trigger and misc input fields of the maps can hold them.
const ValueDict& input_dict_1() {
    static const ValueDict d = {{"Not used", 0}, {"Input 1", 1}, {"Input 2", 2}, {"Input 3", 3},
                                {"Input 4", 4},  {"Input 5", 5}, {"Input 6", 6}};
    return d;
}

// Unlike input_dict_1, 0 and 7 here are fixed levels, not "Not used".
const ValueDict& alt_input_dict() {
    static const ValueDict d = {{"Forced to 0", 0}, {"Input 1", 1}, {"Input 2", 2}, {"Input 3", 3},
                                {"Input 4", 4},     {"Input 5", 5}, {"Input 6", 6}, {"Forced to 1", 7}};
    return d;
}

// Made for 4-bit fields: 7 and 12 to 14 have no text, and 15 is "Forced to 1".
const ValueDict& input_dict_2() {
    static const ValueDict d = {{"Forced to 0", 0}, {"Input 1", 1},    {"Input 2", 2},    {"Input 3", 3},
                                {"Input 4", 4},     {"Input 5", 5},    {"Input 6", 6},    {"Sel bit 0", 8},
                                {"Sel bit 1", 9},   {"Sel bit 2", 10}, {"Sel bit 3", 11}, {"Forced to 1", 15}};
    return d;
}

// One bit per input: 0 is low or falling, 1 is high or rising.
const ValueDict& input_polarity_dict() {
    static const ValueDict d = {{"Active low / Falling edge", 0}, {"Active high / Rising edge", 1}};
    return d;
}

const ValueDict& input_12V_buffer_dict() {
    static const ValueDict d = {{"12V levels (2.0V / 8.0V schmitt trigger)", 0}, {"5V compatible (1.6V / 4.0V)", 1}};
    return d;
}

const ValueDict& input_5V_buffer_dict() {
    static const ValueDict d = {{"5V levels (1.0V / 4.0V schmitt trigger)", 0}, {"3.3V compatible (0.8V / 2.0V)", 1}};
    return d;
}

const ValueDict& fan_mode_dict() {
    static const ValueDict d = {{"Fixed", 0}, {"T° & pwr", 1}, {"Power", 2}};
    return d;
}

const ValueDict& boost_mode_dict() {
    static const ValueDict d = {{"OFF", 0}, {"ON", 1}, {"Relax", 2}};
    return d;
}

const ValueDict& extra_mode_dict() {
    static const ValueDict d = {{"OFF", 0}, {"Auto seq", 1}};
    return d;
}

const ValueDict& hardware_then_levels() {
    // The lambda runs once and gives 17 entries, each level's text being its own number.
    static const ValueDict d = [] {
        ValueDict dict = {{"0 : Hardware selection", 0}};
        for (int level = 1; level <= 16; ++level) dict.emplace_back(std::to_string(level), level);
        return dict;
    }();
    return d;
}

}  // namespace devices
