// Every tool window of every build on a 1366x768 laptop screen: it opens
// inside the screen, and whatever of it the screen cannot show at once can
// be scrolled to.
#include "tests/gui/session_harness.h"
#include "tests/gui_tools/offscreen_screen.h"

#include "configs/configurations.h"
#include "gui/main_window/application.h"
#include "gui/tools/tool_windows.h"
#include "gui/widgets/screen_fit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include "tests/gui/private_settings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// True when `w` lies wholly inside the window `top`.
bool inside(const QWidget* w, const QWidget* top) {
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    return QRect(QPoint(0, 0), top->size()).contains(r);
}

bool in_scroll_area(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QScrollArea*>(p)) return true;
    return false;
}

QWidget* new_window(const std::set<QWidget*>& before) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.count(w)) return w;
    return nullptr;
}

TEST(ToolWindowsFit, EveryToolWindowOfEveryBuildOpensInsideALaptopScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(1366, 768));
    for (const configs::Configuration* config : configs::all_configurations()) {
        // No port: what a window asks of the device as it opens is refused or fails.
        gui_test::SessionHarness harness(*config);
        QWidget main_window;
        main_window.setGeometry(0, 0, 1366, 740);
        for (const auto& [item, open] : gui::tool_openers(*config)) {
            SCOPED_TRACE(config->module + ", " + item);
            const QWidgetList listed = QApplication::topLevelWidgets();
            const std::set<QWidget*> before(listed.begin(), listed.end());
            open({&main_window, *harness.bridge, *config, {}});
            QApplication::processEvents();
            QWidget* window = new_window(before);
            ASSERT_NE(window, nullptr);

            const QRect frame(window->pos(), window->size() + gui::window_decorations);
            EXPECT_TRUE(area.contains(frame))
                << "frame at " << frame.x() << "," << frame.y() << " of " << frame.width() << "x" << frame.height();
            for (QWidget* control : window->findChildren<QWidget*>()) {
                if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
                    !qobject_cast<QAbstractSpinBox*>(control))
                    continue;
                if (!control->isVisibleTo(window) || qobject_cast<QAbstractSpinBox*>(control->parentWidget())) continue;
                EXPECT_TRUE(inside(control, window) || in_scroll_area(control, window))
                    << control->metaObject()->className() << " '" << control->property("text").toString().toStdString()
                    << "' out of reach";
            }
            delete window;
        }
    }
}

}  // namespace

// A laptop screen for the offscreen platform, whatever the environment says.
int main(int argc, char** argv) {
    const QString screen_file = tools_test::use_offscreen_screen(1366, 768);
    if (screen_file.isEmpty()) return 2;
    gui::Application app(argc, argv);
    QFile::remove(screen_file);
    ::testing::InitGoogleTest(&argc, argv);
    gui_test::use_private_settings();
    return RUN_ALL_TESTS();
}
