/*
 * Throws from a zero-delay timer and checks that the error is written once to the console set on
 * gui::Application while a later 5 ms timer still runs.
 */
#include "gui/main_window/application.h"

#include "core/errors.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Application, ErrorEscapingATimerIsReportedAndTheLoopGoesOn) {
    std::ostringstream console;
    gui::Application::set_console(&console);
    bool later_timer_ran = false;
    QTimer::singleShot(0, [] { throw core::ValueError("data = -1 is not in range(0, 65536)"); });
    QTimer::singleShot(5, [&] { later_timer_ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later_timer_ran; }, 2000));
    gui::Application::set_console(nullptr);
    EXPECT_EQ(console.str(), "Unhandled error: ValueError: data = -1 is not in range(0, 65536)\n");
}

}  // namespace
