// What a verdict of the kind check lets a job do: the table the session's
// write gate applies before a job that does more than read. Pure: the
// session renews the verdict first where it must (needs_check).
#pragma once
#include "devices/kind_check.h"
#include "session/job.h"

#include <string>

namespace devices {
class Device;
}

namespace session {

// A verdict as the session keeps it: the check's, and whether it still holds.
struct Verdict {
    devices::KindCheck check;
    // From the check until the port (re)opens, the address changes, a request
    // times out between procedures, the device restarts or is programmed, or
    // another serial number answers at its address.
    bool fresh = false;
};

// True when the verdict must be renewed before a job of `use` runs: it no
// longer holds, was never made, or could not tell (which never lets a write
// through, so it is always asked again). Reads need none.
bool needs_check(Use use, const Verdict& verdict);

struct GateAnswer {
    bool allowed = true;
    std::string refusal;  // the one line that says why nothing is sent
};

// Reads go on whatever the device is. Programming goes on on this kind or
// its bootloader; writes on this kind only; reads that are shown or filed
// as this kind's on this kind only. Another kind the user forced
// (check.forced) goes on for writes and programming, never for a file.
// "Cannot tell" refuses everything but reads.
GateAnswer decide(Use use, const devices::KindCheck& check, const devices::Device& device);

}  // namespace session
