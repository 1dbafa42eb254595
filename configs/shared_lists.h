// What several configurations hold alike. The customer and factory
// skeletons fill in the tail every build repeats (command lists, fault
// tests, diagnostics areas, fault buttons, areas), so that a configuration
// file holds only what is its own and the menus of all builds stay the same.
#pragma once
#include "configs/configuration.h"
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

// A customer build's shared part: RELEASE "customer", LOG_HEIGHT 6, no
// factory registers, the diagnostic registers and commands, the basic,
// factory (with START_HT and STOP_HT where `ht_commands`) and fault-test
// command lists, one "Basics" command group, the diagnostics sub-areas,
// the fault buttons and the four main areas. The lists a kind sets itself
// (registers, flags, menu) are left empty.
Configuration customer_skeleton(bool ht_commands);

// Makes a customer configuration `c` its factory build's: RELEASE
// "factory", LOG_HEIGHT 10, the factory diagnostic commands and command
// list, the command groups "Basics" (of c's basic list as it is now),
// "Fault tests", "Factory" and the kind's `own_groups`, by column and row,
// the "Modbus hacks" sub-area and the areas with factory registers and
// diagnostics.
void make_factory(Configuration& c, std::vector<item> own_groups = {});

// The "Com errors" flag group (column 1, row 2), with each generation's
// labels of its RS485 and Modbus error bits.
item zedad_com_errors_group();
item rize1_com_errors_group();
// The Ri-ZE 2.x and the Morvane.
item com_errors_group();

}  // namespace configs
