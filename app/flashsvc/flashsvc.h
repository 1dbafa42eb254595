// flashsvc as a function: the exit status for a command line, output and
// errors on the given streams.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace flashsvc {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace flashsvc
