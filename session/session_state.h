// What a device session is doing, as its clients see it: the port, the
// address, the verdict, the job running and those waiting. A copy, taken
// under the session's lock; windows derive what they enable from it.
#pragma once
#include "devices/kind_check.h"

#include <string>
#include <vector>

namespace session {

struct SessionState {
    bool open = false;
    std::string port;        // the port open, or last open
    bool port_lost = false;  // the port closed itself (adapter removed) since it was opened
    int address = 1;
    devices::KindCheck verdict;  // as last checked
    bool fresh = false;          // whether it still holds
    std::string running;         // the job running; empty when none runs
    std::vector<std::string> waiting;
    // A job that holds the windows runs or waits, or a held procedure is under way.
    bool holding = false;
    std::string holder;  // the name of the first such job or procedure

    bool idle() const { return running.empty() && waiting.empty(); }
};

}  // namespace session
