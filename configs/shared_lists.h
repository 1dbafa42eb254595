// Lists several configurations hold alike: the diagnostic commands, the
// basic device commands and the "Com errors" flag group. Each configuration
// takes them from here, so that the menus of all builds stay the same.
#pragma once
#include "configs/item.h"

#include <vector>

namespace configs {

// The Modbus diagnostic commands of a customer build.
std::vector<item> diag_commands();
// A factory build's: the same, with the two identification-object reads
// after the basic and regular identity reads.
std::vector<item> factory_diag_commands();
// The Ri-ZE factory builds' tools in the "Menus" frame: both tables, access
// rights, sequences, the device loader and the counter memory viewer.
std::vector<item> rize_factory_tools();
// RESET, INIT_DONE, CLEAR, FLASH and SAVE_SETTINGS, the "Basics" group.
std::vector<item> basic_commands();

// The "Com errors" flag group (column 1, row 2), with each generation's
// labels of its RS485 and Modbus error bits.
item zedad_com_errors_group();
item rize1_com_errors_group();
// The Ri-ZE 2.x and the Morvane.
item com_errors_group();

}  // namespace configs
