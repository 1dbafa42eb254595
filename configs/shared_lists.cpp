/*
 * Builds the lists that several configurations share, plus the two skeleton steps. Every list
 * function returns a new vector, so a configuration can edit what it gets. A customer
 * configuration starts from customer_skeleton and then sets its own registers, flags and menu. A
 * factory configuration copies a customer one, edits it and then calls make_factory, which
 * rebuilds the command groups, the "Modbus hacks" sub-area and the areas from the lists as they
 * stand at that moment.
 */
#include "configs/shared_lists.h"

#include <algorithm>

namespace configs {

// clang-format off
std::vector<item> diag_commands() {
    return {
        {"READ_BASIC_ID", "Read basic Modbus ID"},
        {"READ_REGULAR_ID", "Read regular Modbus ID"},
        {"GET_COM_EVENT_COUNT", "Get comm event counter"},
        {"GET_COM_EVENT_LOG", "Get comm event log"},
        {"REPORT_SERVER_ID", "Report server ID"},
        {"RESTART_COM", "Restart communication"},
        {"RETURN_DIAG", "Return diag register"},
        {"FORCE_LISTEN_ONLY", "Force listen only"},
        {"CLEAR_OVERRUN", "Clear overrun"},
    };
}

std::vector<item> factory_diag_commands() {
    std::vector<item> list = diag_commands();
    // begin() + 2 falls after READ_BASIC_ID and READ_REGULAR_ID, so the two object reads come
    // before GET_COM_EVENT_COUNT. The nine commands become eleven.
    list.insert(list.begin() + 2, {
        {"READ_ID_OBJECT_0", "Read ID object 0"},
        {"READ_ID OBJECT_1", "Read ID object 1"},
    });
    return list;
}

std::vector<item> rize_factory_tools() {
    // The six tools that both Ri-ZE factory builds append to their menu.
    return {
        {"ENERGY_TABLE", "Energy table"},
        {"FTIME_TABLE", "Ftime table"},
        {"ACCESS", "Access rights"},
        {"SEQUENCIES", "Sequencies"},
        {"LOADER", "Loader"},
        {"NVM_VIEW", "NVM viewer"},
    };
}

std::vector<item> basic_commands() {
    return {
        {"RESET", "Reset"},
        {"INIT_DONE", "Set init done"},
        {"CLEAR", "Clear"},
        {"FLASH", "Flash"},
        {"SAVE_SETTINGS", "Save settings"},
    };
}
// clang-format on

namespace {

// The device's own Modbus counters, shown where the build has diagnostics.
std::vector<std::string> diag_registers() {
    return {"BUS_MSG", "BUS_COM_ERR", "SRV_EXCEPTION", "SRV_MSG", "SRV_NO RESP", "SRV_NAK", "SRV_BUSY", "SRV_OVER"};
}

// clang-format off
std::vector<item> customer_factory_commands(bool ht_commands) {
    std::vector<item> list = {
        {"UNLOCK", "Unlock"},
        {"LOCK", "Lock"},
        {"SAVE_ACCESS", "Save access"},
        {"SAVE_TABLES", "Save tables"},
        {"BOOTLOADER", "Go To Bootloader"},
        {"APP", "Go To App."},
        {"ERASE_NVPM", "Erase NVPM"},
    };
    // START_HT and STOP_HT go between ERASE_NVPM and the counter commands. The list has 9 commands
    // without them and 11 with them.
    if (ht_commands) list.insert(list.end(), {{"START_HT", "Start HT"}, {"STOP_HT", "Stop HT"}});
    list.insert(list.end(), {{"CLR_COUNTERS", "Clear counters"}, {"SAVE_COUNTERS", "Save counters"}});
    return list;
}

// A factory build's: no HT commands here (a kind with them shows its own HT
// group), ready forcing and the sequence.
std::vector<item> factory_commands() {
    // Called with false, so the factory list never carries the HT commands. With the four commands
    // appended below, it holds 13.
    std::vector<item> list = customer_factory_commands(false);
    list.insert(list.end(), {
        {"FORCE_READY", "Force ready"},
        {"RELEASE_READY", "Release ready"},
        {"START_SEQ", "Start sequence"},
        {"STOP_SEQ", "Stop sequence"},
    });
    return list;
}

std::vector<item> fault_test_commands() {
    // Becomes hacks_cmd_list. Only a factory build shows it, as the "Fault tests" group.
    return {
        {"WDG_TEST", "Watchdog test"},
        {"STACK_OV", "Stack ov. test"},
        {"STACK_UD", "Stack ud. test"},
        {"ADD_ONE_BYTE", "Add one byte"},
        {"MISS_ONE_BYTE", "Miss one byte"},
        {"CORRUPT_CRC", "Corrupt CRC"},
        {"NO_ACK", "Do not ack"},
        {"CORR_COUNTERS", "Corrupt counters"},
    };
}

std::vector<hack_button> fault_buttons() {
    // The first button has no fault name (std::nullopt). Each of the other six pairs its label
    // with a fault name.
    return {
        {"Query data", std::nullopt},
        {"Corrupted CRC", "corrupt_crc"},
        {"Add one byte", "add_one_byte"},
        {"Add two bytes", "add_two_bytes"},
        {"Miss one byte", "miss_one_byte"},
        {"Bad parity", "bad_parity"},
        {"Serial overflow", "serial_overflow"},
    };
}
// clang-format on

item com_errors(std::initializer_list<const char*> labels) { return {"COM_ERRORS", std::nullopt, 1, 2, names(labels)}; }

}  // namespace

Configuration customer_skeleton(bool ht_commands) {
    Configuration c;
    c.LOG_HEIGHT = 6;
    c.RELEASE = "customer";
    // Set to std::nullopt rather than to an empty list. Factory configurations assign their own
    // list afterwards.
    c.factory_reg_list = std::nullopt;
    c.diag_reg_list = diag_registers();
    c.diag_cmd_list = diag_commands();
    c.basic_cmd_list = basic_commands();
    c.factory_cmd_list = customer_factory_commands(ht_commands);
    c.hacks_cmd_list = fault_test_commands();
    // The factory and hacks lists are defined but shown in no group.
    c.cmd_area_list = {{"BASICS", "Basics", 0, 0, c.basic_cmd_list}};
    // Three sub-areas. make_factory appends a fourth, "Modbus hacks".
    c.diag_area_list = {
        {"DIAG_COUNTERS", "Diagnostic counters", 0, 0},
        {"DIAG_COMMANDS", "Diagnostic commands", 0, 1},
        {"CLIENT_COUNTERS", "Client side counters", 0, 2},
    };
    c.modbus_hack_button_list = fault_buttons();
    // No "DIAG_AREA": a customer build shows no diagnostics.
    c.area_list = {
        {"SETTING_AREA", "Setting registers", 0, 0},
        {"SUPERV_AREA", "Supervision registers", 1, 0},
        {"FLAGS_AREA", "Flags", 2, 0},
        {"COMMANDS", "Commands", 3, 0},
    };
    return c;
}

void make_factory(Configuration& c, std::vector<item> own_groups) {
    // These values are overwritten, not merged. LOG_HEIGHT, RELEASE, the diagnostic commands, the
    // factory list, the command groups and the areas all take factory values whatever c held
    // before.
    c.LOG_HEIGHT = 10;
    c.RELEASE = "factory";
    c.diag_cmd_list = factory_diag_commands();
    c.factory_cmd_list = factory_commands();
    // The "Basics" group is built from basic_cmd_list as it is when this runs. That is why a Ri-ZE
    // factory build pushes CLR_TUBE_COUNT before calling this function.
    std::vector<item> groups = {
        {"BASICS", "Basics", 0, 0, c.basic_cmd_list},
        {"HACKS", "Fault tests", 0, 1, c.hacks_cmd_list},
        {"FACTORY", "Factory", 1, 0, c.factory_cmd_list},
    };
    groups.insert(groups.end(), own_groups.begin(), own_groups.end());
    // stable_sort keeps insertion order on equal positions, so a kind's group given the same
    // column and row as a shared group still comes after it.
    std::stable_sort(groups.begin(), groups.end(), [](const item& a, const item& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    c.cmd_area_list = std::move(groups);
    // Pushed before the areas are built, so the DIAG_AREA entry below receives all four sub-areas.
    c.diag_area_list.push_back({"HACKS", "Modbus hacks", 1, 0});
    c.area_list = {
        {"FACTORY_AREA", "Factory registers", 0, 0},
        {"SETTING_AREA", "Setting registers", 0, 1},
        {"SUPERV_AREA", "Supervision registers", 1, 0},
        {"FLAGS_AREA", "Flags", 2, 0},
        {"COMMANDS", "Commands", 3, 0},
        {"DIAG_AREA", "Diagnostics", 2, 1, c.diag_area_list},
    };
}

// The three groups differ only in the wording of their labels. com_errors gives each of them the
// name COM_ERRORS and the same position, 1 and 2.
item zedad_com_errors_group() {
    return com_errors({"RS485 Frame error", "RS485 Parity error", "RS485 Fifo ovflow", "RS485 Buf. ovflow",
                       "Modbus Frame err", "Modbus CRC error"});
}

item rize1_com_errors_group() {
    return com_errors({"RS485 Framing err", "RS485 Parity error", "RS485 FIFO ovflow", "RS485 Buf. ovflow",
                       "Modbus Frame error", "Modbus CRC error"});
}

item com_errors_group() {
    return com_errors({"RS485 Framing err", "RS485 Parity error", "RS485 Fifo ovflow", "RS485 Buf. ovflow",
                       "Modbus Frame err", "Modbus CRC error"});
}

}  // namespace configs
