// Rows that several device maps hold alike: the pieces of the command list
// every kind shares, the second processor's (HT) commands of the two
// generations of flash tube controllers, and the flag bits the kinds share.
// Each map lists these pieces in its own order, between its own rows.
#pragma once
#include <span>

#include "devices/map_rows.h"

namespace devices {

// UNLOCK and LOCK on coil 0, then RESET to SAVE_SETTINGS (coils 1 to 5).
std::span<const CmdRow> lock_and_basic_commands();
// SAVE_ACCESS to ERASE_NVPM: saving, sequences, link speed, bootloader.
std::span<const CmdRow> save_and_boot_commands();
// START_HT and STOP_HT, on kinds with a high-voltage stage.
std::span<const CmdRow> ht_start_stop_commands();
// CLR_COUNTERS to RELEASE_READY: counters, fault tests and forced ready.
std::span<const CmdRow> counter_and_test_commands();
// HT_RESET, HT_INIT_DONE, HT_CLEAR.
std::span<const CmdRow> ht_basic_commands();
// HT_BOOTLOADER to HT_STACK_OV: the HT's bootloader and its first tests.
std::span<const CmdRow> ht_boot_and_test_commands();
// HT_ADD_ONE_BYTE to HT_NO_ACK: the HT's link fault tests.
std::span<const CmdRow> ht_link_test_commands();

// STATUS bits 0 to 5 (Configured to Failure), on every kind.
std::span<const FlagBitRow> status_first_bits();
// STATUS bits 13 to 15 (Force ready, Bootloader, Factory access), on every kind.
std::span<const FlagBitRow> status_last_bits();
// FAILURE_FLAGS bits 0 to 6 of the two-processor kinds.
std::span<const FlagBitRow> tube_failure_bits();
// COM_ERRORS as the Ri-ZE 2.x and the Morvane label them.
std::span<const FlagBitRow> com_error_bits();
// IO_STATE of the boards with six inputs and four outputs (Ze-DAD, Ri-ZE 2.x).
std::span<const FlagBitRow> six_input_io_bits();

}  // namespace devices
