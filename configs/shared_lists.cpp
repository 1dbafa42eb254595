#include "configs/shared_lists.h"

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
    list.insert(list.begin() + 2, {
        {"READ_ID_OBJECT_0", "Read ID object 0"},
        {"READ_ID OBJECT_1", "Read ID object 1"},
    });
    return list;
}

std::vector<item> rize_factory_tools() {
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

item com_errors(std::initializer_list<const char*> labels) { return {"COM_ERRORS", std::nullopt, 1, 2, names(labels)}; }

}  // namespace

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
