/*
 * Resolves a window's register names to pointers into the device's own register vector, and picks,
 * by bit index, which flags of a flag register the configuration shows.
 */
#include "procedures/register_lists.h"

#include "configs/selection.h"
#include "core/errors.h"
#include "devices/modbus_objects.h"

#include <algorithm>

namespace procedures {

std::vector<devices::Register*> build_object_list(const std::vector<std::string>& names,
                                                  std::vector<devices::Register>& objects) {
    std::vector<devices::Register*> out;
    for (const std::string& name : names) {
        // A linear search per name takes the first match, so a name the map holds twice always
        // resolves to its first entry; the pointers stay valid only while `objects` is not
        // resized.
        auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& r) { return r.name == name; });
        if (it == objects.end()) throw core::ValueError("Register " + name + " does not exist in device reg list");
        out.push_back(&*it);
    }
    return out;
}

std::vector<std::size_t> shown_flags(const devices::Register& reg, const configs::Configuration& config) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < reg.bitfield.size(); ++i)
        if (configs::shows_flag(config, reg.name, reg.bitfield[i].label)) shown.push_back(i);
    return shown;
}

}  // namespace procedures
