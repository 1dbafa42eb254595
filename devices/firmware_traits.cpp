// The points where firmware loading differs between the kinds, one row each.
#include "devices/device.h"
#include "devices/device_kind.h"
#include "logging/logging.h"

#include <vector>

namespace devices {

namespace {

struct TraitsRow {
    FirmwareKind kind;
    FirmwareTraits traits;
};

// Built on first use: maps are built during static initialisation.
const std::vector<TraitsRow>& rows() {
    static const std::vector<TraitsRow> table = {
        {FirmwareKind::zedad,
         {"SW_ID", "Device is running: ", "Device does not turn to bootloader", logging::INFO, true, std::nullopt}},
        {FirmwareKind::rize2,
         {"BT_SW_ID", "BT is running: ", "BT does not turn to bootloader", logging::ERROR, false, HT_HEX_LINE_ADDR}},
        {FirmwareKind::rize1,
         {"BT_SW_ID", "BT is running: ", "BT does not turn to bootloader", logging::INFO, false, HT_HEX_LINE_ADDR}},
        {FirmwareKind::morvane,
         {"SW_ID", "Device is running: ", "Device does not turn to bootloader", logging::ERROR, false, std::nullopt}},
    };
    return table;
}

}  // namespace

const FirmwareTraits& firmware_traits(FirmwareKind kind) {
    for (const TraitsRow& row : rows())
        if (row.kind == kind) return row.traits;
    return rows().front().traits;
}

}  // namespace devices
