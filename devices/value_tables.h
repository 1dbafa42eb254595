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

}  // namespace devices
