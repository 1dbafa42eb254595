// The main window of every build on the screens technicians use: the
// whole window, log panel included, within what the screen leaves it; the
// centre scrolls only where it must.
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "gui/main_window/log_widget.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/view.h"
#include "tests/gui/session_harness.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct ScreenCase {
    std::string what;
    std::function<const configs::Configuration&()> config;
    QSize screen;
    bool scrolled;
};

// Title bar, frame and a desktop panel.
constexpr int decorations_height = 60;

// True when `w` lies wholly inside the window `top`.
bool inside(const QWidget* w, const QWidget* top) {
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    return QRect(QPoint(0, 0), top->size()).contains(r);
}

TEST(WindowFitsScreen, EveryBuildOnLaptopAndDesktopScreens) {
    const std::vector<ScreenCase> cases = {
        // 34 setting rows are taller than a 768-pixel screen leaves.
        {"customer, laptop", configs::zedad_customer_config, {1366, 768}, true},
        {"customer, desktop", configs::zedad_customer_config, {1920, 1080}, false},
        {"customer, netbook", configs::zedad_customer_config, {1024, 600}, true},
        {"Ri-ZE customer, laptop", configs::rize2_customer_config, {1366, 768}, false},
        {"factory, laptop", configs::zedad_factory_config, {1366, 768}, true},  // and wider than it
        {"Ri-ZE factory, laptop", configs::rize2_factory_config, {1366, 768}, true},
        {"Ri-ZE 1.x customer, laptop", configs::rize1_customer_config, {1366, 768}, false},
        {"Ri-ZE 1.x factory, laptop", configs::rize1_factory_config, {1366, 768}, true},
        {"Morvane customer, laptop", configs::morvane_customer_config, {1366, 768}, false},
        {"Morvane factory, laptop", configs::morvane_factory_config, {1366, 768}, true},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const configs::Configuration& config = c.config();
        gui_test::SessionHarness harness(config);
        gui::View view(*harness.bridge, config, {}, c.screen);
        view.show();
        QApplication::processEvents();

        EXPECT_EQ(view.scrolled(), c.scrolled);
        EXPECT_LE(view.height(), c.screen.height() - decorations_height);
        EXPECT_LE(view.width(), c.screen.width());
        EXPECT_TRUE(inside(view.log_widget(), &view)) << "log panel cut off";
        if (!c.scrolled) {
            // Fixed windows show every row and "R/W All registers".
            const gui::SettingRowsPanel& rows = view.setting_rows();
            for (int i = 0; i < rows.rows(); ++i) EXPECT_TRUE(inside(rows.w_button(i), &view)) << "row " << i;
            EXPECT_TRUE(inside(rows.write_all_button(), &view));
        }
    }
}

}  // namespace
