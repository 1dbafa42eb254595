// One QApplication for every widget test, offscreen unless told otherwise.
#include "gui/main_window/application.h"
#include "tests/gui/private_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    gui_test::use_private_settings();
    return RUN_ALL_TESTS();
}
