/*
 * Maps a failure to a one-line hint by matching exception types and their exact messages, walking
 * nested exceptions from the outermost inward until one matches. error_hint screens out a null
 * pointer, hint_in_chain rethrows and recurses, and say_hint logs the result.
 */
#include "procedures/error_hints.h"

#include "logging/logging.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/exception_codes.h"

#include <string_view>

namespace procedures {

namespace {

constexpr std::string_view closed_port_text = "Attempting to use a port that is not open";

std::optional<std::string> hint_of(const std::exception& e) {
    // Matched on type and on the exact message text, so any other wording gets no hint.
    if (dynamic_cast<const trov_modbus::SerialPortError*>(&e) && std::string_view(e.what()) == closed_port_text)
        return "the port is closed: open it first";
    // The devices refuse a write with exception 1 while they are locked.
    if (dynamic_cast<const trov_modbus::IllegalRequestError*>(&e) &&
        std::string_view(e.what()) == trov_modbus::exception_code_text(1))
        return "the device is locked: write through a loader, or Unlock first";
    return std::nullopt;
}

std::optional<std::string> hint_in_chain(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The outer exception's hint wins over any nested one.
        if (auto hint = hint_of(e)) return hint;
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            // Recurses one level per nesting; with nothing nested, rethrow_if_nested returns and
            // the search ends in nullopt.
            return hint_in_chain(std::current_exception());
        }
    } catch (...) {}
    return std::nullopt;
}

}  // namespace

std::optional<std::string> error_hint(const std::exception_ptr& error) {
    // Null must be screened out: rethrowing a null exception_ptr is undefined.
    if (!error) return std::nullopt;
    return hint_in_chain(error);
}

void say_hint(const std::exception_ptr& error) {
    if (const auto hint = error_hint(error)) logging::info("Hint: " + *hint);
}

}  // namespace procedures
