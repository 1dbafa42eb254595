// Screenshots of the trends window after a run of real one-second refreshes
// against the simulated Ze-DAD, with a FLASH command every few seconds so
// that the flash values move in visible steps:
//   trends_shots --shots DIR [--minutes M] [--flash-every S]
// Saves DIR/trends-live.png (the screen: main window and trends window),
// DIR/trends-zoom.png (a zoomed stretch with the cursor) and
// DIR/trends-export.csv. Run it under Xvfb to see what a user sees.
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/commands_panel.h"
#include "gui/main_window/view.h"
#include "gui/trends/trend_store.h"
#include "gui/trends/trends_window.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <iostream>
#include <string>

namespace {

void wait_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void save_screen(const QString& path) {
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::cout << "saved " << path.toStdString() << '\n';
}

std::size_t series_of(const gui::TrendStore& store, const std::string& label) {
    for (std::size_t i = 0; i < store.series().size(); ++i)
        if (store.series()[i].quantity.label == label) return i;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString shots = ".";
    double minutes = 3;
    int flash_every = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--shots") shots = argv[++i];
        else if (a == "--minutes") minutes = std::stod(argv[++i]);
        else if (a == "--flash-every") flash_every = std::stoi(argv[++i]);
    }
    QDir().mkpath(shots);

    const configs::Configuration& config = configs::zedad_customer_config();
    sim::Simulator sim({});
    sim.start();
    trov_modbus::Modbus link{std::nullopt, 19200, 0.1};
    auto device = configs::create_device(config, &link);
    gui::View view(link, *device, config);
    view.move(0, 0);
    view.show();
    gui::set_port_hints({sim.slave_path()});
    gui::ComWidget& com = *view.com_widget();
    com.get_serial_list();
    com.choose_port(sim.slave_path());
    com.on_click_com_open();

    // FLASH as the user clicks it, every few seconds, in bursts of one to three.
    gui::CommandsPanel& commands = view.commands();
    int flash = -1;
    for (std::size_t i = 0; i < commands.names().size(); ++i)
        if (commands.names()[i] == "FLASH") flash = static_cast<int>(i);
    int round = 0;
    QTimer flasher;
    QObject::connect(&flasher, &QTimer::timeout, [&] {
        if (flash < 0) return;
        for (int k = 0; k <= round % 3; ++k) commands.button(flash)->click();
        ++round;
    });
    flasher.start(flash_every * 1000);

    view.on_click_trends();
    gui::TrendsWindow& window = *view.trends_window();
    window.resize(1000, 560);
    window.move(360, 180);
    window.span_box()->setCurrentText("10 min");
    const gui::TrendStore& store = view.trends();
    for (const char* label : {"Input voltage", "Capacitor voltage", "Flash voltages #1", "Flash voltages #2",
                              "Flash Energy", "Temperature"})
        window.choose(series_of(store, label), true);

    wait_ms(static_cast<int>(minutes * 60 * 1000));
    flasher.stop();
    std::cout << store.size() << " samples, " << round << " flash rounds\n";
    save_screen(shots + "/trends-live.png");

    // The last minute, paused, with the cursor on the last flash.
    const std::int64_t end = store.time_at(store.size() - 1);
    window.zoom_to(end - 60'000, end);
    const std::size_t count = series_of(store, "Flash count");
    std::int64_t last_flash = end;
    for (std::size_t i = store.size() - 1; i > 0; --i)
        if (store.value_at(count, i) != store.value_at(count, i - 1)) {
            last_flash = store.time_at(i);
            break;
        }
    window.set_cursor(last_flash);
    window.raise();
    save_screen(shots + "/trends-zoom.png");
    window.export_to(shots + "/trends-export.csv");

    sim.stop();
    return 0;
}
