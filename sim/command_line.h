// The flashsim command line.
#pragma once
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace sim {

struct CommandLine {
    Options options;
    bool quiet = false;
    bool help = false;
};

// Arguments without the program name. Bad arguments are a core::ValueError
// whose text says what is wrong.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string usage();

}  // namespace sim
