// flashsvc's command line: link options, the command and its operands.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace flashsvc {

// A command line flashsvc cannot run: exit status 2.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CliArgs {
    std::optional<std::string> port;
    long baud = 19200;
    std::string parity = "even";
    double timeout = 0.1;
    double latency = 0.001;
    std::string mode = "fast";
    std::optional<std::string> hack;
    long address = 1;
    bool events = false;
    std::optional<long> repeat;
    bool help = false;
    std::string command;
    std::vector<std::string> operands;
};

CliArgs parse_args(const std::vector<std::string>& args);

// A whole number, decimal or 0x-hexadecimal; `what` names it in the error.
long parse_number(const std::string& text, const std::string& what);

std::string usage();

}  // namespace flashsvc
