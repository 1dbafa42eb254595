// "Record traffic…" against the simulator: the file holds the exchanges made
// while the toggle is down, the button shows the recording, and a recording
// that cannot be written ends with an error line while the bus goes on.
#include "gui/main_window/log_widget.h"
#include "gui/main_window/traffic_toggle.h"
#include "sim/simulator.h"
#include "tests/gui/session_harness.h"
#include "configs/configurations.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/traffic_recorder.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace {

// The members are built in the order written, so the simulator runs before the harness exists and
// the toggle binds to a session already made; they are destroyed in reverse, so the harness
// settles its session before the simulator goes.
class TrafficToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.start();
        // Opening the simulator's slave side here means every test starts with the port open and
        // the device reached.
        harness.open(sim.slave_path());
    }
    // One read through the session, as the windows send them.
    std::uint16_t read_register(int address) {
        std::uint16_t value = 0;
        // harness.run settles before it returns, so value already holds the register when it is
        // returned.
        harness.run(session::Use::read,
                    [&](session::JobContext& ctx) { value = ctx.link().read_register(1, address); });
        return value;
    }

    QStringList file_lines(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // The file ends with a newline, so split leaves one empty last element; dropping it makes
        // the count equal the number of records.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        return lines;
    }
    QString log_text() const { return panel.text_area()->toPlainText(); }

    sim::Simulator sim{sim::Options{}};
    gui_test::SessionHarness harness{configs::zedad_customer_config(), 0.3};
    gui::LogWidget panel;
    gui::TrafficToggle toggle{*harness.session};
    QTemporaryDir dir;
};

TEST_F(TrafficToggleTest, RecordsWhileDownAndShowsIt) {
    // This read happens before recording starts, so the file must hold only the read made between
    // the two clicks.
    read_register(263);  // before: not recorded
    const QString path = dir.filePath("traffic.csv");
    toggle.set_chooser([&](QWidget*) { return path; });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.recording());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggle.text(), "Stop recording");
    EXPECT_TRUE(log_text().contains("INFO : Recording traffic to " + path));

    // 1224 is 0x04C8, the two data bytes of the RX frame checked below; the TX frame is slave 1,
    // function 3, address 0x0107 (263), one register, then its CRC.
    EXPECT_EQ(read_register(263), 1224);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.recording());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggle.text(), "Record traffic…");
    EXPECT_TRUE(log_text().contains("INFO : Traffic recording stopped: 2 rows in " + path));
    read_register(263);  // after: not recorded

    const QStringList lines = file_lines(path);
    // The header plus one TX and one RX row, matching the "2 rows" reported when recording
    // stopped.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], trov_modbus::traffic_header);
    EXPECT_TRUE(lines[1].endsWith(",TX,8,01 03 01 07 00 01 34 37,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",RX,7,01 03 02 04 C8 BB 12,Frame_OK")) << lines[2].toStdString();
}

TEST_F(TrafficToggleTest, CancelOrAnUnwritableFileLeavesItOff) {
    // An empty path from the chooser stands for a cancelled dialog.
    toggle.set_chooser([](QWidget*) { return QString(); });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.recording());
    EXPECT_FALSE(toggle.isChecked());

    toggle.set_chooser([&](QWidget*) { return dir.filePath("no/such/folder/traffic.csv"); });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.recording());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(log_text().contains("ERROR : Record traffic failed: cannot write traffic recording"));
}

TEST_F(TrafficToggleTest, AFullDiskEndsTheRecordingNotTheRead) {
    const QString path = dir.filePath("traffic.csv");
    ASSERT_TRUE(toggle.start(path));
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit full = saved;
    // The soft limit is set to the file's present size, so the header already written fits and the
    // next row cannot be written.
    full.rlim_cur = static_cast<rlim_t>(QFile(path).size());
    ::setrlimit(RLIMIT_FSIZE, &full);
    EXPECT_EQ(read_register(263), 1224);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // qWaitFor pumps events for up to 2000 ms until recording() turns false, rather than expecting
    // it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toggle.recording(); }, 2000));
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(log_text().contains("ERROR : Record traffic failed: cannot write traffic recording " + path))
        << log_text().toStdString();
}

}  // namespace
