// flashsvc as a function: the exit status for a command line, output and
// errors on the given streams. `build` decides what the command table offers
// (signing, the configurations --config may choose); main() passes this
// build's own facts.
#pragma once
#include "configs/build_info.h"

#include <ostream>
#include <string>
#include <vector>

namespace flashsvc {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const configs::BuildFacts& build = configs::this_build());

}  // namespace flashsvc
