/*
 * Builds Outcome values from exceptions, keeping the error pointer, its text and whether it was
 * already logged.
 */
#include "procedures/outcome.h"

#include "procedures/error_hints.h"

#include <stdexcept>

namespace procedures {

Outcome Outcome::failure(std::exception_ptr error, std::string message, bool reported) {
    Outcome o;
    // Without an error, a runtime_error holding the message is made, so even a null error gives
    // ok() false.
    o.error_ = error ? std::move(error) : std::make_exception_ptr(std::runtime_error(message));
    o.message_ = std::move(message);
    o.reported_ = reported;
    return o;
}

Outcome Outcome::failure_from_current(bool reported) {
    // Must be called while an exception is being handled; its what() becomes the message.
    std::exception_ptr error = std::current_exception();
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown error";
    }
    // A procedure reports its failure before it makes the outcome: the hint
    // follows that error line.
    if (reported) say_hint(error);
    return failure(std::move(error), std::move(message), reported);
}

void Outcome::rethrow_unreported() const {
    if (error_ && !reported_) std::rethrow_exception(error_);
}

}  // namespace procedures
