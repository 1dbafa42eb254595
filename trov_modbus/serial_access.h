// Whether this user may open serial ports at all. On Debian the device nodes
// belong to the group dialout; a user outside it gets "Permission denied" at
// every opening, which says nothing about the cure.
#pragma once
#include <optional>
#include <string>

namespace trov_modbus {

struct SerialAccess {
    std::string user;
    std::string group;     // the group owning the serial device nodes
    bool allowed = false;  // member of it, root, or the nodes are open to all
};

// What holds for this process; none when no serial device node or group can
// be found to judge by.
std::optional<SerialAccess> serial_access();

// "Serial ports need the group dialout ..." with the command that adds the
// user to it; none when the user may already open them.
std::optional<std::string> serial_group_hint(const SerialAccess& access);

}  // namespace trov_modbus
