// What a procedure came to. Procedures do not throw: whatever happens during
// one ends in the value it returns, so that a caller (a window, the command
// line, a longer procedure) can show it, turn it into an exit status or
// decide whether to go on with its next step.
#pragma once
#include <exception>
#include <string>

namespace procedures {

class Outcome {
public:
    // Full success.
    Outcome() = default;
    // A failure. `reported`: the procedure has already logged it with its
    // own message; otherwise logging (or passing it on) is the caller's task.
    static Outcome failure(std::exception_ptr error, std::string message, bool reported);
    // The exception being handled, with its what() as message. A reported
    // failure whose cause is known is followed by one hint line (error_hints.h).
    static Outcome failure_from_current(bool reported);

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // Why it failed (the error's text); empty on success.
    const std::string& message() const { return message_; }
    bool reported() const { return reported_; }
    const std::exception_ptr& error() const { return error_; }

    // Throws the error of a failure the procedure has not reported. Windows
    // use it where a failure is meant to end the handler as an unhandled
    // error, as it always has.
    void rethrow_unreported() const;

private:
    std::exception_ptr error_;
    std::string message_;
    bool reported_ = false;
};

}  // namespace procedures
