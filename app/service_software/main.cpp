// The service tool: logging, the link, the configured device and the main
// window, then the event loop until the window is closed.
#include "configs/build_config.h"
#include "configs/device_factory.h"
#include "configs/factory.h"
#include "gui/application.h"
#include "gui/com_widget.h"
#include "gui/view.h"
#include "logging/logging.h"
#include "trov_modbus/modbus.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Arguments {
    std::vector<std::string> port_hints;
    bool help = false;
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

}  // namespace

int main(int argc, char** argv) {
    const Arguments args = parse(argc, argv);
    if (args.help) {
        std::cout << "usage: service_software [--port-hint PATH]...\n"
                     "  --port-hint PATH  offer PATH in the port list (repeatable);\n"
                     "                    FLASH_PORT_HINTS may hold more, colon-separated\n";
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

    trov_modbus::Modbus link(std::nullopt, 19200, 0.1);
    gui::Application app(argc, argv);
    try {
        const configs::Configuration& config = configs::active();
        std::unique_ptr<devices::Device> device = configs::create_device(config, &link, configs::FACTORY_KEY);
        gui::View view(link, *device, config);
        view.show();
        return app.exec();
    } catch (const std::exception&) {
        std::cerr << gui::unhandled_error_text(std::current_exception()) << '\n';
        return 1;
    }
}
