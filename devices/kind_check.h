// What the device on the bus was found to be when it was last checked
// (procedures::start_device), kept with its driver; the device session
// decides from it what may be sent (session/write_gate.h).
#pragma once
#include <string>

namespace devices {

struct DeviceKind;

enum class KindVerdict {
    unchecked,    // not reached since the port opened
    matches,      // it answers like the driver's kind
    other_kind,   // it answers like another kind (named in `other`)
    bootloader,   // its bootloader runs: only programming can go on
    cannot_tell,  // it refused nothing, answered like no kind, or did not answer
};

struct KindCheck {
    KindVerdict verdict = KindVerdict::unchecked;
    const DeviceKind* other = nullptr;  // other_kind: the kind it answers like
    std::string software_id;            // as read; empty when the read failed
    std::string reason;                 // cannot_tell: why
    bool forced = false;                // the user goes on with another kind regardless
};

}  // namespace devices
