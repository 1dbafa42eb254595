// flashsvc's help: one line per command with its operands, and the usage
// line a wrong operand count is answered with.
#pragma once
#include <CLI/CLI.hpp>

#include <string>

namespace flashsvc {

// "write REG VALUE...", "program FILE [--quick] [--normal]": the command's
// name, then its options and operands as its definition gives them.
std::string command_usage(const CLI::App& command);

// CLI11's formatter with the commands shown by their usage.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_subcommand(const CLI::App* sub) const override;
};

}  // namespace flashsvc
