#include "devices/kinds.h"

#include "core/errors.h"
#include "devices/mv_map.h"
#include "devices/rize1_map.h"
#include "devices/rize_map.h"
#include "devices/zedad_map.h"

namespace devices {

const std::vector<const DeviceKind*>& all_kinds() {
    static const std::vector<const DeviceKind*> kinds = {&zedad_kind(), &rize2_kind(), &rize1_kind(), &mv_kind()};
    return kinds;
}

const DeviceKind& kind_by_id(std::string_view id) {
    std::string known;
    for (const DeviceKind* kind : all_kinds()) {
        if (kind->id == id) return *kind;
        known += (known.empty() ? "" : ", ") + kind->id;
    }
    throw core::ValueError("unknown device kind \"" + std::string(id) + "\" (known: " + known + ")");
}

}  // namespace devices
