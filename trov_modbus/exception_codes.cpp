/*
 * Maps a Modbus exception code to its text by a linear search of a fixed table, and raises the
 * error class for an exception reply. Codes missing from the table, 9 and 0 among them, fall back
 * to "Illegal exception code".
 */
#include "trov_modbus/exception_codes.h"

#include "trov_modbus/errors.h"

#include <array>
#include <utility>

namespace trov_modbus {

namespace {

constexpr std::array<std::pair<int, const char*>, 10> exception_texts = {{
    {1, "Illegal function"},
    {2, "Illegal address"},
    {3, "Illegal data value"},
    {4, "Device failure"},
    {5, "Acknoledge"},
    {6, "Busy"},
    {7, "Negative ack"},
    {8, "Memory parity error"},
    {10, "Gateway path unavailable"},
    {11, "Gateway target device failed to respond"},
}};

}  // namespace

std::string exception_code_text(int code) {
    for (const auto& [c, text] : exception_texts)
        if (c == code) return text;
    return "Illegal exception code";
}

void throw_exception_reply(std::uint8_t code) {
    // Codes 1 to 3 carry the bare text; any other code is prefixed with its number, so 6 gives
    // "Receive Modbus Exception code 6: Busy".
    if (code >= 1 && code <= 3) throw IllegalRequestError(exception_code_text(code));
    throw SlaveExceptionError("Receive Modbus Exception code " + std::to_string(code) + ": " +
                              exception_code_text(code));
}

}  // namespace trov_modbus
