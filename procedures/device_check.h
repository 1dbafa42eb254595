// Whether the device on the bus is of the kind the program drives. Its
// identity registers cannot say (several kinds show the same software id,
// and the revision is writable); its map can: each kind has settings the
// others lack, and a device refuses to read an address it does not have.
// The software id is read first: a device in its bootloader refuses most
// reads, and "Boot" in that id says where it is.
#pragma once
#include "devices/kind_check.h"

#include <string>
#include <vector>

namespace devices {
class Device;
struct DeviceKind;
}  // namespace devices

namespace procedures {

// Addresses whose reads tell the kinds apart: for every two kinds whose
// settings differ, one address that only one of them has, and for every
// kind one it does not have (a device that refuses nothing cannot be told
// from one that answers everything). Few, ascending, from the maps.
std::vector<int> kind_probe_addresses(const std::vector<const devices::DeviceKind*>& kinds);

// Reads the software id, then (outside the bootloader) each probe address of
// every known kind, and compares what was refused with each kind's map. The
// device's own identification (function 43), where it gives one, goes to the
// log at debug level. Never throws; a silent device gives cannot_tell.
devices::KindCheck check_device(devices::Device& device);

// The order every opening of a port follows, in the windows and in every
// device command: a device left at 460800 baud is brought back
// (answers_at_link_rate), then its software id says whether its bootloader
// runs, then the kind check, kept in the driver (Device::kind_check). The
// device session runs it and decides from it what may be sent.
const devices::KindCheck& start_device(devices::Device& device);

// The one line a verdict other than `matches` gives, e.g. "Device at address
// 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x".
std::string verdict_text(const devices::KindCheck& check, const devices::Device& device);

// Says the device's verdict once, when it is first reached: "cannot tell"
// and the bootloader as warnings, another kind as an error; nothing when it
// matches or was not checked.
void say_verdict(const devices::Device& device);

// The user goes on with a device of another kind: said in the log, and
// marked in the verdict (KindCheck::forced), which the session's write gate
// lets through from now on.
void force_kind(devices::Device& device);

}  // namespace procedures
