// Texts of the Modbus exception codes and the error an exception reply raises.
#pragma once
#include <cstdint>
#include <string>

namespace trov_modbus {

// "Illegal exception code" for codes without a text.
std::string exception_code_text(int code);

// IllegalRequestError for codes 1 to 3, SlaveExceptionError otherwise.
[[noreturn]] void throw_exception_reply(std::uint8_t code);

}  // namespace trov_modbus
