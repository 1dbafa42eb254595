// The names the windows propose when they save a file the settings loaders
// read back (a table, the access rights), and the warning for a name the
// loaders would pass over.
#pragma once
#include <string>

#include "configs/file_kinds.h"
#include "devices/device.h"

namespace procedures {

// A backup's file name for the device's kind and today
// ("Ri-ZE 2.x FT - SN 3107 2026-12-17.json"), with the serial number the
// device reports when its port is open. A device that does not answer
// leaves the number out; nothing is logged for it.
std::string suggested_file_name(devices::Device& device, configs::FileKind file);

// After a save: a name the loaders will not recognise is logged as a
// warning naming the pattern it lacks. True when the name carries it.
bool warn_unless_loadable(const std::string& path, configs::FileKind file);

}  // namespace procedures
