#include "procedures/register_lists.h"

#include "configs/selection.h"
#include "core/errors.h"
#include "devices/modbus_objects.h"

#include <algorithm>

namespace procedures {

std::vector<devices::Register*> build_object_list(const std::vector<std::string>& names,
                                                  std::vector<devices::Register>& objects,
                                                  const configs::Configuration& config) {
    std::vector<devices::Register*> out;
    for (const std::string& name : names) {
        auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& r) { return r.name == name; });
        if (it == objects.end()) throw core::ValueError("Register " + name + " does not exist in device reg list");
        if (!it->bitfield.empty()) {
            std::vector<devices::Bit> kept;
            for (const devices::Bit& bit : it->bitfield)
                if (configs::shows_flag(config, it->name, bit.label)) kept.push_back(bit);
            it->bitfield = std::move(kept);
        }
        out.push_back(&*it);
    }
    return out;
}

}  // namespace procedures
