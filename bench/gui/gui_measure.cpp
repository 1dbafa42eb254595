// Measures the main window against the simulated Ze-DAD:
//   gui_measure [--shots DIR] [--ticks N] [--log-messages N] [--minutes M]
//               [--config NAME] [--screen-height PX | --screen WxH]
// Start-up is taken from process start to the first paint of the window.
// CPU per tick is this thread's CPU time around one refresh (the simulator
// runs on its own thread, and waiting for the reply costs no CPU).
#include "configs/build_config.h"
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "gui/main_window/application.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/reg_view.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/view.h"
#include "gui/tools/tool_windows.h"
#include "logging/logging.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Options {
    QString shots;
    int ticks = 200;
    int log_messages = 10000;
    double minutes = 0;
    std::string config;
    std::optional<QSize> screen;
};

// Each flag takes the next argument as its value, so the loop stops one short of the end and a
// flag given last is ignored; an unknown flag is skipped alone, and its value is then read as a
// flag; a non-numeric value for a numeric flag makes std::stoi or std::stod throw.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--shots") o.shots = argv[++i];
        else if (a == "--ticks") o.ticks = std::stoi(argv[++i]);
        else if (a == "--log-messages") o.log_messages = std::stoi(argv[++i]);
        else if (a == "--minutes") o.minutes = std::stod(argv[++i]);
        else if (a == "--config") o.config = argv[++i];
        else if (a == "--screen-height") o.screen = QSize(1920, std::stoi(argv[++i]));
        else if (a == "--screen") {
            // "--screen 1366x768" splits into "1366" and "768" and gives QSize(1366, 768); a value
            // without exactly one 'x' leaves the screen unset, while "--screen-height 900" always
            // gives 1920x900.
            const QStringList wh = QString(argv[++i]).split('x');
            if (wh.size() == 2) o.screen = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
    return o;
}

// Seconds since this process started, from /proc (clock-tick resolution).
double seconds_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    // The command name in field 2 may hold spaces or parentheses, so parsing starts two characters
    // after the last ')', at field 3; reading fields 3 to 22 leaves the start time in `field`.
    std::istringstream rest(content.substr(content.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22; ++n) rest >> field;  // field 22: start time in ticks after boot
    // The start time in clock ticks divided by ticks per second is seconds after boot, and the
    // first number in /proc/uptime is seconds since boot, so their difference is the process's
    // age.
    const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream uptime("/proc/uptime");
    double up = 0;
    uptime >> up;
    return up - start;
}

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // For example, 1 s and 250000000 ns give 1.25 s.
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string peak_rss() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
    return "?";
}

// The flag is only ever set, never cleared, so it records the first paint.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        // Returning false lets the paint still reach the window.
        return false;
    }
};

// The simulated device a configuration is made for.
std::string simulator_kind(const configs::Configuration& config) { return config.kind; }

void save_shot(QWidget* w, const Options& o, const char* name) {
    // Without --shots, no directory is made and no file is written.
    if (o.shots.isEmpty()) return;
    QDir().mkpath(o.shots);
    // grab() renders the widget to a pixmap; the file name's extension picks the image format.
    w->grab().save(o.shots + "/" + name);
}

}  // namespace

int main(int argc, char** argv) {
    const Options opts = parse(argc, argv);
    // The platform is read when the application is constructed, so the fallback must be set before
    // that.
    if (!gui::display_available()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Application app(argc, argv);
    // Results are written with printf through C stdio, so they still appear while std::cout is
    // silenced.
    std::cout.setstate(std::ios::failbit);  // the link's console lines are not the point here

    const configs::Configuration& config =
        opts.config.empty() ? configs::active() : configs::configuration(opts.config);
    sim::Options sim_options;
    sim_options.kind = simulator_kind(config);
    sim::Simulator sim(sim_options);
    sim.start();
    trov_modbus::Modbus link(std::nullopt, 19200, 0.1);
    auto device = configs::create_device(config, &link);
    gui::View view(link, *device, config, gui::tool_openers(config), opts.screen);
    FirstPaint paint;
    view.installEventFilter(&paint);
    view.show();
    (void)QTest::qWaitFor([&] { return paint.painted; }, 10000);
    std::printf("start-up to first paint: %.0f ms (process start to painted window)\n",
                seconds_since_process_start() * 1000);

    gui::set_port_hints({sim.slave_path()});
    // After the hint names the simulator's port, the list is refreshed and its last entry is
    // selected and opened.
    view.com_widget()->get_serial_list();
    view.com_widget()->port_list()->setCurrentIndex(view.com_widget()->port_list()->count() - 1);
    view.com_widget()->on_click_com_open();
    view.refresh();
    view.setting_rows().on_click_read_all_rw();
    QTest::qWait(50);
    save_shot(&view, opts, "main_window.png");

    for (const char* name : {"DATE_CODE", "INPUTS_CONF"}) {
        for (int row = 0; row < view.setting_rows().rows(); ++row) {
            // The search does not stop at the first match, so every row with this name opens a
            // dialog, and each one overwrites the same image file.
            if (view.setting_rows().rw_register(row).name != name) continue;
            auto* dialog = new gui::RegView(&view, view.setting_rows(), row);
            QTest::qWait(50);
            save_shot(dialog, opts, (std::string("dialog_") + name + ".png").c_str());
            dialog->close();
        }
    }

    view.autorefresh_box()->setChecked(false);  // only the measured refreshes talk to the device
    double cpu = 0;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < opts.ticks; ++i) {
        const double before = thread_cpu_seconds();
        view.read_all_ro();
        view.read_access();
        QCoreApplication::processEvents();  // the repaint the refresh causes
        cpu += thread_cpu_seconds() - before;
    }
    // For example, 200 ticks using 0.4 s of CPU in total print 2.000 ms CPU per tick.
    std::printf("refresh tick: %.3f ms CPU, %.1f ms wall (mean of %d; two requests each)\n", cpu * 1000 / opts.ticks,
                wall.elapsed() / double(opts.ticks), opts.ticks);

    wall.restart();
    const double log_cpu_before = thread_cpu_seconds();
    for (int i = 0; i < opts.log_messages; ++i) logging::info("measure message " + std::to_string(i));
    std::printf("log panel: %d messages in %lld ms (%.3f ms CPU each)\n", opts.log_messages,
                static_cast<long long>(wall.elapsed()),
                (thread_cpu_seconds() - log_cpu_before) * 1000 / opts.log_messages);

    if (opts.minutes > 0) {
        view.autorefresh_box()->setChecked(true);
        // qWait keeps the event loop running, so the one-second auto-refresh fires throughout; 0.5
        // minutes waits 30000 ms.
        QTest::qWait(static_cast<int>(opts.minutes * 60000));
        std::printf("after %.1f min of one-second refresh: peak RSS %s\n", opts.minutes, peak_rss().c_str());
    } else {
        std::printf("peak RSS: %s\n", peak_rss().c_str());
    }
    return 0;
}
