// What `flashsvc --version` tells: the program's version, the configuration
// it was built with and whether its keys are the development ones.
#pragma once
#include <string>

namespace flashsvc {

std::string build_info();

}  // namespace flashsvc
