// The main window's menu and diagnostics actions, the diagnostic counters,
// the fault-injection buttons and the link feedback with its error counters.
#include "gui/view.h"

#include "configs/configuration.h"
#include "configs/selection.h"
#include "core/errors.h"
#include "devices/device.h"
#include "devices/zedad_device.h"
#include "gui/tool_windows.h"
#include "gui/value_field.h"
#include "logging/logging.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/records.h"

#include <iostream>

namespace gui {

namespace {

// Sent with every fault-injection query from on_click_hack to hack_address_.
constexpr long echo_test_word = 0x5354;

// A Ze-DAD tool needs the Ze-DAD driver; other kinds never configure it.
devices::ZeDAD& zedad(devices::Device& device) {
    // Tool actions call this only when they run. On a device of another kind the action throws
    // core::ValueError, and on_click_item does not catch it.
    auto* z = dynamic_cast<devices::ZeDAD*>(&device);
    if (!z) throw core::ValueError("This tool needs a Ze-DAD device");
    return *z;
}

}  // namespace

// Rebuilt on each on_click_item call. Each identification entry captures its own codes:
// READ_ID_OBJECT_0 calls read_device_id(4, 0) and READ_BASIC_ID calls read_device_id(1, 0).
std::map<std::string, std::function<void()>> View::item_actions() {
    // Generic, so any device result type is formatted by to_record_text. Actions that return
    // nothing log std::monostate, which only records that the call came back.
    const auto log_result = [](auto result) { logging::info(trov_modbus::to_record_text(result)); };
    const auto read_id = [this, log_result](int idcode, int object) {
        return [this, log_result, idcode, object] { log_result(device.read_device_id(idcode, object)); };
    };
    std::map<std::string, std::function<void()>> actions = {
        {"READ_BASIC_ID", read_id(1, 0)},
        {"READ_REGULAR_ID", read_id(2, 0)},
        {"READ_ID_OBJECT_0", read_id(4, 0)},
        {"READ_ID OBJECT_1", read_id(4, 1)},
        {"GET_COM_EVENT_COUNT", [this, log_result] { log_result(device.get_comm_event_counter()); }},
        {"GET_COM_EVENT_LOG", [this, log_result] { log_result(device.get_comm_event_log()); }},
        {"REPORT_SERVER_ID", [this, log_result] { log_result(device.report_server_id()); }},
        {"RESTART_COM",
         [this, log_result] {
             // The log line follows only a call that returned; a throw skips it.
             device.restart_communication();
             log_result(std::monostate{});
         }},
        {"RETURN_DIAG", [this, log_result] { log_result(long{device.return_diag_register()}); }},
        {"FORCE_LISTEN_ONLY",
         [this, log_result] {
             device.force_listen_only();
             log_result(std::monostate{});
         }},
        {"CLEAR_OVERRUN",
         [this, log_result] {
             device.clear_overrun();
             log_result(std::monostate{});
         }},
    };
    // Tool windows: only those this build carries.
    const auto lock = [this](bool state) { lock_ui(state); };
    // Each tool entry exists only when the configuration lists that tool. Clicking an absent one
    // reaches the "No action" error.
    if (configs::has_tool(config, "boot_widget_LED"))
        actions["BOOTLOADER"] = [this, lock] {
            // The tool window gets lock_ui, so it can stop the refresh and disable the port
            // controls while it runs.
            open_bootloader_window(this, zedad(device), config.RELEASE, lock);
        };
    if (configs::has_tool(config, "settings_loader_widget_LED"))
        actions["SETTINGS_LOADER"] = [this, lock] {
            open_settings_loader_window(this, zedad(device), config.RELEASE, lock);
        };
    if (configs::has_tool(config, "current_widget"))
        actions["CURRENT_TABLE"] = [this] { open_current_table_window(this, zedad(device)); };
    return actions;
}

void View::on_click_item(const std::string& name) {
    const auto actions = item_actions();
    // An unknown name is logged and ignored.
    const auto action = actions.find(name);
    if (action == actions.end()) {
        logging::error("No action linked to command" + name);
        return;
    }
    action->second();
}

void View::read_all_diag() {
    // diag_field may be shorter than diag_list. Registers past its end are still read and stored
    // in their Register but are not shown.
    for (std::size_t i = 0; i < diag_list.size(); ++i) {
        devices::Register& reg = *diag_list[i];
        std::uint16_t value = 0;
        try {
            value = link.diag_read(device.modbus_addr(), reg.address);
        } catch (const core::IoError& exc) {
            // A failed read marks only this row and moves on, so one bad register does not stop
            // the others.
            if (i < diag_field.size()) diag_field[i]->set_colour("red");
            logging::error(std::string("Modbus read diag failed: ") + exc.what());
            continue;
        }
        reg.setvalue(value);
        if (i >= diag_field.size()) continue;
        diag_ctrl_value[i] = value;
        diag_ctrl_str[i] = reg.to_str(value);
        diag_field[i]->setText(QString::fromStdString(diag_ctrl_str[i]));
        // Green-yellow when procedures::check_value accepts the value for this device and software
        // revision; dark orange otherwise.
        diag_field[i]->set_colour(check_value(reg, value) ? "greenyellow" : "darkorange");
    }
}

void View::on_click_hack(const std::optional<std::string>& hack) {
    trov_modbus::RequestOptions opts;
    opts.hack = hack;
    // The result shows through the link's feedback (counters and log lines).
    link.query_data(hack_address_, echo_test_word, opts);
}

void View::GUI_output_handler(const trov_modbus::Feedback& record) {
    const std::vector<std::string> lines = trov_modbus::feedback_lines(record);
    for (const std::string& line : lines) std::cout << line << '\n';
    std::cout.flush();
    // Every record is printed to the console; only records that carry an event are counted and
    // logged.
    if (!record.event) return;

    const std::string& event = *record.event;
    long* counter = nullptr;
    // Two events share the frame counter. "Extra 0xFF byte error" is logged but counted nowhere,
    // and any other event returns here without a log line.
    if (event == "Unexpected_content" || event == "Frame_lenght_error") counter = &frame_error_count;
    else if (event == "No_response") counter = &timeout_error_count;
    else if (event == "CRC_error") counter = &crc_error_count;
    else if (event != "Extra 0xFF byte error") return;
    if (counter) {
        ++*counter;
        show_counters();
    }
    // Each line of a counted or 0xFF event goes to the error log as well as the console.
    for (const std::string& line : lines) logging::error(line);
}

void View::show_counters() {
    // The fields exist only with a client counters area. Without it the counts still grow but are
    // not shown.
    if (!timeout_error_field) return;
    timeout_error_field->setText(QString::number(timeout_error_count));
    frame_error_field->setText(QString::number(frame_error_count));
    crc_error_field->setText(QString::number(crc_error_count));
}

}  // namespace gui
