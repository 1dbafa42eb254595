/*
 * Keeps the process-wide list of device kinds in a function-local static vector. The first use
 * fills it with the four built-in kinds, each passed through check_kind. kind_by_id searches the
 * list in order. add_kind appends to the same vector after refusing an id already present, so ids
 * stay unique and kind_by_id's first match is the only one.
 */
#include "devices/kinds.h"

#include "core/errors.h"
#include "devices/mv_map.h"
#include "devices/rize1_map.h"
#include "devices/rize_map.h"
#include "devices/zedad_map.h"

namespace devices {

namespace {

// The built-in kinds, checked once; added kinds follow them.
std::vector<const DeviceKind*>& kind_list() {
    // The lambda runs once, on the first call. If check_kind throws, the static is left
    // uninitialised and, by the language rule, the next call runs the lambda again.
    static std::vector<const DeviceKind*> kinds = [] {
        std::vector<const DeviceKind*> builtin = {&zedad_kind(), &rize2_kind(), &rize1_kind(), &mv_kind()};
        for (const DeviceKind* kind : builtin) check_kind(*kind);
        return builtin;
    }();
    return kinds;
}

}  // namespace

const std::vector<const DeviceKind*>& all_kinds() { return kind_list(); }

const DeviceKind& kind_by_id(std::string_view id) {
    std::string known;
    for (const DeviceKind* kind : all_kinds()) {
        if (kind->id == id) return *kind;
        // Builds the "a, b, c" text for the error: the separator is added only once the first id
        // is in. When the loop ends without a match, every id has been appended.
        known += (known.empty() ? "" : ", ") + kind->id;
    }
    throw core::ValueError("unknown device kind \"" + std::string(id) + "\" (known: " + known + ")");
}

void add_kind(const DeviceKind& kind) {
    // The kind is checked before the id test, so a malformed kind is refused even when its id is
    // free.
    check_kind(kind);
    for (const DeviceKind* known : all_kinds())
        if (known->id == kind.id) throw core::ValueError("device kind \"" + kind.id + "\" is already known");
    kind_list().push_back(&kind);
}

}  // namespace devices
