/*
 * Holds the command and flag-bit rows shared between device kinds as static arrays in an unnamed
 * namespace, and exposes each one only through a std::span accessor. A kind's map file joins these
 * spans with its own rows. rize_map.cpp, for example, passes them to command_list and flag_bits in
 * a fixed order, so editing a row here changes each kind that takes that span.
 */
#include "devices/shared_map_rows.h"

namespace devices {

namespace {

// UNLOCK and LOCK share coil 0 and are told apart by "KEY" against "OFF". In this group, only
// SAVE_SETTINGS carries a fifth value, 2.0.
const CmdRow lock_and_basic[] = {
    {"UNLOCK", "Unlock", 0, "KEY"},
    {"LOCK", "Lock", 0, "OFF"},
    {"RESET", "Reset", 1, "ON"},
    {"INIT_DONE", "Set init done", 2, "ON"},
    {"CLEAR", "Clear", 3, "ON"},
    {"FLASH", "Flash", 4, "ON"},
    {"SAVE_SETTINGS", "Save settings", 5, "ON", 2.0},
};

// clang-format off
const CmdRow save_and_boot[] = {
    {"SAVE_ACCESS", "Save access", 11, "ON", 1.0},
    {"SAVE_TABLES", "Save tables", 12, "ON", 0.5},
    {"START_SEQ", "Start sequence", 13, "ON"},
    {"STOP_SEQ", "Stop sequence", 13, "OFF"},
    {"HIGH_SPEED", "High speed", 15, "ON"},
    {"NORMAL_SPEED", "Normal speed", 15, "OFF"},
    {"BOOTLOADER", "Go to bootloader", 16, "ON"},
    {"APP", "Go to app", 16, "OFF"},
    {"ERASE_NVPM", "Erase NVPM", 17, "ON", 3.0},
};
// clang-format on

const CmdRow ht_start_stop[] = {
    {"START_HT", "Start HT", 18, "ON"},
    {"STOP_HT", "Stop HT", 18, "OFF"},
};

// Coils 22 and 23 are skipped. Coils 25, 26 and 30 each hold an ON/OFF pair, so the command name,
// not the coil, decides the action.
const CmdRow counter_and_test[] = {
    {"CLR_COUNTERS", "Clr counters", 20, "ON", 0.2},
    {"SAVE_COUNTERS", "Save counters", 21, "ON"},
    {"WDG_TEST", "Watchdog test", 24, "ON"},
    {"STACK_OV", "Stack ov test", 25, "ON"},
    {"STACK_UD", "Stack ud test", 25, "OFF"},
    {"ADD_ONE_BYTE", "Add one byte", 26, "ON"},
    {"MISS_ONE_BYTE", "Miss one byte", 26, "OFF"},
    {"CORRUPT_CRC", "Corrupt CRC", 27, "ON"},
    {"NO_ACK", "Do not ack", 28, "ON"},
    {"CORR_COUNTERS", "Corrupt counters", 29, "ON"},
    {"FORCE_READY", "Force ready", 30, "ON"},
    {"RELEASE_READY", "Release ready", 30, "OFF"},
};

// The HT groups sit 32 coils above their counterparts: HT_RESET 33 = RESET 1 + 32, HT_BOOTLOADER
// 48 = BOOTLOADER 16 + 32, HT_ERASE_NVPM 49 = ERASE_NVPM 17 + 32 (both with 3.0), HT_WDG_TEST 56 =
// WDG_TEST 24 + 32, and HT_NO_ACK 60 = NO_ACK 28 + 32.
const CmdRow ht_basic[] = {
    {"HT_RESET", "HT reset", 33, "ON"},
    {"HT_INIT_DONE", "HT init done", 34, "ON"},
    {"HT_CLEAR", "HT clear", 35, "ON"},
};

// clang-format off
const CmdRow ht_boot_and_test[] = {
    {"HT_BOOTLOADER", "HT go to Bootldr", 48, "ON"},
    {"HT_APP", "HT go to App", 48, "OFF"},
    {"HT_ERASE_NVPM", "HT Erase NVPM", 49, "ON", 3.0},
    {"HT_WDG_TEST", "HT WDG test", 56, "ON"},
    {"HT_STACK_OV", "HT stack ov test", 57, "ON"},
};
// clang-format on

const CmdRow ht_link_test[] = {
    {"HT_ADD_ONE_BYTE", "HT Add one byte", 58, "ON"},
    {"HT_MISS_ONE_BYTE", "HT Miss one byte", 58, "OFF"},
    {"HT_CORRUPT_CRC", "HT Corrupt CRC", 59, "ON"},
    {"HT_NO_ACK", "HT Do not ack", 60, "ON"},
};

// clang-format off
const FlagBitRow status_first[] = {
    {"STATUS", 0, "Configured", "VERT"},
    {"STATUS", 1, "Initialized", "VERT"},
    {"STATUS", 2, "Ready", "VERT"},
    {"STATUS", 3, "Com error", "JAUNE"},
    {"STATUS", 4, "Error", "JAUNE"},
    {"STATUS", 5, "Failure", "ROUGE"},
};
// clang-format on

const FlagBitRow status_last[] = {
    {"STATUS", 13, "Force ready", "VERT"},
    {"STATUS", 14, "Bootloader", "VERT"},
    {"STATUS", 15, "Factory access", "VERT"},
};

// clang-format off
const FlagBitRow tube_failure[] = {
    {"FAILURE_FLAGS", 0, "HT start failure", "ROUGE"},
    {"FAILURE_FLAGS", 1, "HT lost", "ROUGE"},
    {"FAILURE_FLAGS", 2, "HT ID error", "ROUGE"},
    {"FAILURE_FLAGS", 3, "HT SW conf. err", "ROUGE"},
    {"FAILURE_FLAGS", 4, "HT link failure", "ROUGE"},
    {"FAILURE_FLAGS", 5, "Flash failure", "ROUGE"},
    {"FAILURE_FLAGS", 6, "Fan failure", "ROUGE"},
};
// clang-format on

// clang-format off
const FlagBitRow com_errors[] = {
    {"COM_ERRORS", 0, "RS485 Framing err", "JAUNE"},
    {"COM_ERRORS", 1, "RS485 Parity error", "JAUNE"},
    {"COM_ERRORS", 2, "RS485 Fifo ovflow", "JAUNE"},
    {"COM_ERRORS", 3, "RS485 Buf. ovflow", "JAUNE"},
    {"COM_ERRORS", 5, "Modbus Frame err", "JAUNE"},
    {"COM_ERRORS", 6, "Modbus CRC error", "JAUNE"},
};
// clang-format on

// clang-format off
const FlagBitRow six_input_io[] = {
    {"IO_STATE", 0, "Input 1", "VERT"},
    {"IO_STATE", 1, "Input 2", "VERT"},
    {"IO_STATE", 2, "Input 3", "VERT"},
    {"IO_STATE", 3, "Input 4", "VERT"},
    {"IO_STATE", 4, "Input 5", "VERT"},
    {"IO_STATE", 5, "Input 6", "VERT"},
    {"IO_STATE", 8, "Sel bit 0", "VERT"},
    {"IO_STATE", 9, "Sel bit 1", "VERT"},
    {"IO_STATE", 10, "Sel bit 2", "VERT"},
    {"IO_STATE", 11, "Sel bit 3", "VERT"},
    {"IO_STATE", 12, "Output 1", "VERT"},
    {"IO_STATE", 13, "Output 5", "VERT"},
    {"IO_STATE", 14, "Output 7", "VERT"},
    {"IO_STATE", 15, "Output 8", "VERT"},
};
// clang-format on

}  // namespace

// Each span views a static array of this file, so it stays valid for the whole program and no row
// is copied. Callers see the rows in the order they are written above.
std::span<const CmdRow> lock_and_basic_commands() { return lock_and_basic; }
std::span<const CmdRow> save_and_boot_commands() { return save_and_boot; }
std::span<const CmdRow> ht_start_stop_commands() { return ht_start_stop; }
std::span<const CmdRow> counter_and_test_commands() { return counter_and_test; }
std::span<const CmdRow> ht_basic_commands() { return ht_basic; }
std::span<const CmdRow> ht_boot_and_test_commands() { return ht_boot_and_test; }
std::span<const CmdRow> ht_link_test_commands() { return ht_link_test; }

// six_input_io names IO_STATE bits 0 to 5 and 8 to 15 only, so bits 6 and 7 have no row in any
// kind that uses this span alone.
std::span<const FlagBitRow> status_first_bits() { return status_first; }
std::span<const FlagBitRow> status_last_bits() { return status_last; }
std::span<const FlagBitRow> tube_failure_bits() { return tube_failure; }
std::span<const FlagBitRow> com_error_bits() { return com_errors; }
std::span<const FlagBitRow> six_input_io_bits() { return six_input_io; }

}  // namespace devices
