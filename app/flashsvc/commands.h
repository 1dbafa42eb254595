// The bus commands of flashsvc (read, write, coil, diagnostics,
// identification): one subcommand each. Operands are checked when the command
// line is parsed; the call then runs on an open link and returns its result
// in record text form.
#pragma once
#include "trov_modbus/modbus.h"

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace flashsvc {

using Call = std::function<std::string(trov_modbus::Modbus& link, int address, const trov_modbus::RequestOptions&)>;

// Adds every bus command to `app`. When the command line names one, `chosen`
// gets its name and its call; operands that are not numbers where numbers
// belong are an ArgumentError.
void add_bus_commands(CLI::App& app, std::function<void(const std::string& name, Call call)> chosen);

}  // namespace flashsvc
