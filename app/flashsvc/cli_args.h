// flashsvc's command line: the options every command shares (link and
// configuration), the number and choice parsers, and the error a command
// line that cannot run raises.
#pragma once
#include "configs/build_info.h"
#include "trov_modbus/rs485.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace flashsvc {

// A command line flashsvc cannot run: exit status 2.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CliArgs {
    std::optional<std::string> port;  // the last --port given
    std::vector<std::string> ports;   // every --port, in order (run takes several)
    long baud = 19200;
    std::string parity = "even";
    double timeout = 0.1;
    double latency = 0.001;
    std::string mode = "fast";
    std::optional<std::string> hack;
    long address = 1;
    bool events = false;
    std::optional<std::string> traffic;  // CSV recording of every frame
    std::optional<long> repeat;
    trov_modbus::Rs485Settings rs485;   // who switches the RS-485 driver
    std::optional<std::string> config;  // none: the build's own configuration
    int log_level = 20;                 // the device commands' log: INFO and above
    bool force = false;                 // go on with a device that answers like another kind
};

// Adds the shared options to `app`; their values land in `args` while the
// command line is parsed (a bad value is an ArgumentError at once). --config
// takes the configurations `build` offers.
void add_shared_options(CLI::App& app, CliArgs& args, const configs::BuildFacts& build);

// A whole number, decimal or 0x-hexadecimal; `what` names it in the error.
long parse_number(const std::string& text, const std::string& what);

// A number of seconds, 0 or more.
double parse_seconds(const std::string& text, const std::string& what);

// `text` if it is one of `allowed`, else an ArgumentError listing them.
std::string one_of(const std::string& text, const std::string& what, const std::vector<std::string>& allowed);

}  // namespace flashsvc
