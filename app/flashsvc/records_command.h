// flashsvc records FILE: the finished records of a production record file,
// as they stand or (--csv) as a table with one row per device.
#pragma once
#include "device_session.h"

#include <functional>

namespace CLI {
class App;
}

namespace flashsvc {

void add_records_command(CLI::App& app, Streams streams, std::function<void(std::function<int()>)> chosen);

}  // namespace flashsvc
