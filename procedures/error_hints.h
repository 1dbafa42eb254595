// What the user can do about a failure whose cause is known: one line said
// after the failure's own error line.
#pragma once
#include <exception>
#include <optional>
#include <string>

namespace procedures {

// The hint for `error` (looked for through nested exceptions too), or none
// when the cause is not one we can name.
std::optional<std::string> error_hint(const std::exception_ptr& error);

// Logs the hint for `error`, if there is one: "Hint: {hint}".
void say_hint(const std::exception_ptr& error);

}  // namespace procedures
