// The bus commands of flashsvc: operands are checked first, then the call
// runs on an open link and returns its result in record text form.
#pragma once
#include "trov_modbus/modbus.h"

#include <functional>
#include <string>
#include <vector>

namespace flashsvc {

using Call = std::function<std::string(trov_modbus::Modbus& link, int address, const trov_modbus::RequestOptions&)>;

// The call for `command` with `operands`; ArgumentError for an unknown
// command, a wrong operand count or text where a number belongs.
Call prepare_command(const std::string& command, const std::vector<std::string>& operands);

}  // namespace flashsvc
