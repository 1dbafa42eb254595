#include "tests/gui_tools/offscreen_screen.h"

#include "gui/main_window/application.h"
#include "tests/gui/private_settings.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

// One application for every test, offscreen on a desktop screen unless told
// otherwise. The program's own: an error a job lets escape comes back on the
// windows' thread, where it reports it as an unhandled error.
int main(int argc, char** argv) {
    QString screen_file;
    if (!std::getenv("QT_QPA_PLATFORM") || QString(std::getenv("QT_QPA_PLATFORM")) == "offscreen")
        screen_file = tools_test::use_offscreen_screen(1920, 1080);
    gui::Application app(argc, argv);
    if (!screen_file.isEmpty()) QFile::remove(screen_file);
    ::testing::InitGoogleTest(&argc, argv);
    gui_test::use_private_settings();
    return RUN_ALL_TESTS();
}
