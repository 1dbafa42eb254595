// The program's error kinds. Every failure is an exception of one of these
// kinds; what() is exactly the message the user is shown.
#pragma once
#include <stdexcept>
#include <string>

namespace core {

// Input/output failure: the serial port's own failures and every link error.
// One `catch (const core::IoError&)` catches port and link failures alike.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Name of the error class as shown to users ("IoError", "NoResponseError"...).
    virtual const char* class_name() const noexcept { return "IOError"; }
};

// Bad argument, raised before anything is sent or written.
class ValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A name (register, command, configuration) that does not exist.
class KeyError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace core
