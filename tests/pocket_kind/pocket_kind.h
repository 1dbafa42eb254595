// A device kind the program does not ship, defined here alone: the
// "Pocket", a one-processor flash controller with a dozen registers and an
// energy table, with its simulator profile and one factory configuration.
// It shows what a fifth kind takes: a record, a profile, a configuration,
// and nothing edited elsewhere.
#pragma once
#include "configs/configuration.h"
#include "devices/device_kind.h"
#include "sim/kind_profile.h"

namespace pocket {

const devices::DeviceKind& pocket_kind();
const sim::KindProfile& pocket_profile();
// "pocket_factory_config".
const configs::Configuration& pocket_config();

// Adds the kind, its profile and its configuration to the program's lists,
// once, however often it is called.
void register_pocket_kind();

}  // namespace pocket
