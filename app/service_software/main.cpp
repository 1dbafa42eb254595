// The service tool: logging, the link, the configured device and the main
// window, then the event loop until the window is closed.
#include "configs/build_config.h"
#include "configs/build_info.h"
#include "configs/device_factory.h"
#include "configs/factory.h"
#include "gui/main_window/application.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/view.h"
#include "gui/session/session_bridge.h"
#include "gui/tools/tool_windows.h"
#include "session/device_session.h"
#include "gui/widgets/remembered.h"
#include "logging/logging.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/serial_access.h"

#include <QSettings>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Arguments {
    std::vector<std::string> port_hints;
    bool help = false;
    bool version = false;
    std::string error;
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port-hint") {
            if (i + 1 >= argc) {
                a.error = "--port-hint needs a port path";
                break;
            }
            a.port_hints.emplace_back(argv[++i]);
        } else if (arg.rfind("--port-hint=", 0) == 0) {
            a.port_hints.push_back(arg.substr(std::strlen("--port-hint=")));
        } else if (arg == "-h" || arg == "--help") {
            a.help = true;
        } else if (arg == "--version") {
            a.version = true;
        }
        // Anything else is left to Qt (-platform, -style, ...).
    }
    return a;
}

void set_up_console_logging() {
    auto console = std::make_shared<logging::StreamHandler>(&std::cerr);
    console->set_level(logging::DEBUG);
    console->set_formatter(std::make_shared<logging::CustomFormatter>());
    logging::logger().set_level(logging::DEBUG);
    logging::logger().add_handler(console);
}

// A user outside the serial ports' group is told how to join it, once: the
// hint stays in the log panel of the first run, not in every run after.
void hint_serial_group_once() {
    QSettings settings;
    if (settings.value("hints/serial_group_shown", false).toBool()) return;
    const auto access = trov_modbus::serial_access();
    if (!access) return;
    const auto hint = trov_modbus::serial_group_hint(*access);
    if (!hint) return;
    logging::logger().warning(*hint);
    settings.setValue("hints/serial_group_shown", true);
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments args = parse(argc, argv);
    if (args.help) {
        std::cout << "usage: service_software [--port-hint PATH]... [--version]\n"
                     "\n"
                     "The service tool's main window: open the serial port of a device (an RS-485\n"
                     "adapter), watch and set it up, run its commands, update its firmware.\n"
                     "\n"
                     "  --port-hint PATH  offer PATH in the port list (repeatable);\n"
                     "                    FLASH_PORT_HINTS may hold more, colon-separated\n"
                     "  --version         version, build configuration and keys of this build\n"
                     "  -h, --help        this text\n";
        return 0;
    }
    if (args.version) {
        std::cout << configs::version_text("service_software");
        return 0;
    }
    if (!args.error.empty()) {
        std::cerr << "service_software: " << args.error << '\n';
        return 2;
    }
    if (!gui::display_available()) {
        std::cerr << "service_software: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                     "start it from a desktop session\n";
        return 1;
    }
    gui::set_port_hints(args.port_hints);
    set_up_console_logging();

    gui::Application app(argc, argv);
    try {
        const configs::Configuration& config = configs::active();
        gui::use_store_of(config.module);
        // The one owner of the port: the windows post their work to it.
        auto link = std::make_unique<trov_modbus::Modbus>(std::nullopt, 19200, 0.1);
        std::unique_ptr<devices::Device> device = configs::create_device(config, link.get(), configs::FACTORY_KEY);
        session::DeviceSession session(std::move(link), std::move(device));
        gui::SessionBridge bridge(session);
        int status = 0;
        {
            gui::View view(bridge, config, gui::tool_openers(config));
            view.show();
            hint_serial_group_once();
            status = app.exec();
        }
        // What the windows asked for last (a sweep put back and locked) is
        // done before the port closes.
        session.wait_idle();
        return status;
    } catch (const std::exception&) {
        std::cerr << gui::unhandled_error_text(std::current_exception()) << '\n';
        return 1;
    }
}
