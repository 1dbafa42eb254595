// Value tables (text -> value) shared by the register parts of several maps.
#pragma once
#include "devices/modbus_objects.h"

namespace devices {

const ValueDict& input_dict_1();
const ValueDict& alt_input_dict();
const ValueDict& input_dict_2();
const ValueDict& input_polarity_dict();
const ValueDict& input_12V_buffer_dict();
const ValueDict& input_5V_buffer_dict();

// The tube kinds' own parts.
const ValueDict& fan_mode_dict();    // "Fixed", "T° & pwr", "Power"
const ValueDict& boost_mode_dict();  // "OFF", "ON", "Relax"
const ValueDict& extra_mode_dict();  // "OFF", "Auto seq"
// "0 : Hardware selection" for 0 (the inputs choose), then "1" to "16".
const ValueDict& hardware_then_levels();

}  // namespace devices
