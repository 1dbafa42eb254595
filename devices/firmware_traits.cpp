// The points where firmware loading differs between the kinds, one row each.
#include "devices/device.h"
#include "devices/device_kind.h"
#include "logging/logging.h"

namespace devices {

namespace {

struct TraitsRow {
    FirmwareKind kind;
    FirmwareTraits traits;
};

const TraitsRow rows[] = {
    {FirmwareKind::zedad,
     {"SW_ID", "Device is running: ", "Device does not turn to bootloader", logging::INFO, true, std::nullopt}},
    {FirmwareKind::rize2,
     {"BT_SW_ID", "BT is running: ", "BT does not turn to bootloader", logging::ERROR, false, HT_HEX_LINE_ADDR}},
    {FirmwareKind::rize1,
     {"BT_SW_ID", "BT is running: ", "BT does not turn to bootloader", logging::INFO, false, HT_HEX_LINE_ADDR}},
    {FirmwareKind::morvane,
     {"SW_ID", "Device is running: ", "Device does not turn to bootloader", logging::ERROR, false, std::nullopt}},
};

}  // namespace

const FirmwareTraits& firmware_traits(FirmwareKind kind) {
    for (const TraitsRow& row : rows)
        if (row.kind == kind) return row.traits;
    return rows[0].traits;
}

}  // namespace devices
