// Screenshots of a configuration's windows as a user sees them once the
// port to its simulated device is open: the main window with its values
// read, then every window of its menu, one at a time.
//   tool_shots --config NAME --shots DIR
// Writes DIR/<config>-main.png and DIR/<config>-<item>.png (item in lower
// case, e.g. zedad_factory_config-settings_loader.png). Run it under a
// display of the screen size to look at (xvfb-run -s "-screen 0 1366x768x24").
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "gui/main_window/application.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/view.h"
#include "gui/tools/tool_windows.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>

namespace {

void save(QWidget* window, const QString& dir, const std::string& config, std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::replace(name.begin(), name.end(), ' ', '_');
    const QString path = dir + "/" + QString::fromStdString(config + "-" + name) + ".png";
    window->grab().save(path);
    std::printf("%s  %s (%dx%d at %d,%d)\n", path.toStdString().c_str(), window->windowTitle().toStdString().c_str(),
                window->width(), window->height(), window->x(), window->y());
}

}  // namespace

int main(int argc, char** argv) {
    std::string config_name;
    QString dir = ".";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--config") config_name = argv[++i];
        else if (a == "--shots") dir = argv[++i];
    }
    gui::Application app(argc, argv);
    // Whatever the windows remember stays out of the user's own store.
    QStandardPaths::setTestModeEnabled(true);
    std::cout.setstate(std::ios::failbit);  // the link's console lines
    QDir().mkpath(dir);

    const configs::Configuration& config = configs::configuration(config_name);
    sim::Options sim_options;
    sim_options.kind = config.kind;
    sim::Simulator sim(sim_options);
    sim.start();
    trov_modbus::Modbus link(std::nullopt, 19200, 0.1);
    auto device = configs::create_device(config, &link);
    gui::set_port_hints({sim.slave_path()});
    gui::View view(link, *device, config, gui::tool_openers(config));
    view.show();
    view.com_widget()->on_click_com_open();
    view.refresh();
    QTest::qWait(300);
    save(&view, dir, config.module, "main");

    for (const configs::item& entry : config.top_menu_list) {
        const QWidgetList before = QApplication::topLevelWidgets();
        view.on_click_item(entry.name);
        QTest::qWait(300);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible()) continue;
            save(w, dir, config.module, entry.name);
            w->close();
        }
        QTest::qWait(50);
    }
    return 0;
}
