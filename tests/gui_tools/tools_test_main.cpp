#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// One QApplication for every test, offscreen unless told otherwise.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
