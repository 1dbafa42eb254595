// Keeps the widget tests away from the user's own settings store: the store
// lives in a temporary folder of the test run, and every test starts with it
// empty (a port or a level remembered by one test would steer the next).
#pragma once
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gui_test {

class EmptySettingsAtEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { QSettings().clear(); }
};

// Call once, after the application object is made and before the tests run.
inline void use_private_settings() {
    static QTemporaryDir folder;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QCoreApplication::setOrganizationName("flash-service-tests");
    QCoreApplication::setApplicationName("widget-tests");
    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptySettingsAtEachTest);
}

}  // namespace gui_test
