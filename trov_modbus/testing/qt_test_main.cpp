// GoogleTest main with a QCoreApplication: Qt's serial port wants one for
// its socket notifiers, even when nothing runs an event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
