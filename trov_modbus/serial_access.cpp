/*
 * Judges whether this process may open serial ports. It takes the group of the first listed serial
 * node whose group is not root, falling back to the group named dialout, and checks the effective
 * user against it. serial_group_hint turns a refusal into the adduser command for that user and
 * group.
 */
#include "trov_modbus/serial_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace trov_modbus {

namespace {

// Nodes a serial adapter or a built-in port shows up as, most telling first.
const char* const serial_nodes[] = {"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0"};

// Checks the effective gid first, then the supplementary list. The loop runs to what the second
// call returned, not to the first count.
bool in_group(gid_t gid) {
    if (getegid() == gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int n = getgroups(count, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

std::string user_name() {
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    // A uid with no passwd entry is shown as its number.
    return std::to_string(geteuid());
}

}  // namespace

std::optional<SerialAccess> serial_access() {
    std::optional<gid_t> gid;
    bool open_to_all = false;
    for (const char* node : serial_nodes) {
        struct stat st {};
        // A node left to root (as in containers) does not tell the group.
        if (stat(node, &st) == 0 && S_ISCHR(st.st_mode) && st.st_gid != 0) {
            gid = st.st_gid;
            // Counts as open to all only when others may both read and write; one right alone does
            // not.
            open_to_all = (st.st_mode & S_IROTH) && (st.st_mode & S_IWOTH);
            break;
        }
    }
    if (!gid)
        if (const group* gr = getgrnam("dialout")) gid = gr->gr_gid;
    // Without a node or the named group there is nothing to judge by, so no result.
    if (!gid) return std::nullopt;
    const group* gr = getgrgid(*gid);
    if (!gr) return std::nullopt;
    // Root passes whatever the group.
    return SerialAccess{user_name(), gr->gr_name, geteuid() == 0 || open_to_all || in_group(*gid)};
}

std::optional<std::string> serial_group_hint(const SerialAccess& access) {
    if (access.allowed) return std::nullopt;
    return "Serial ports need the group " + access.group + ", which user " + access.user +
           " is not in: run \"sudo adduser " + access.user + " " + access.group + "\", then log out and in again.";
}

}  // namespace trov_modbus
