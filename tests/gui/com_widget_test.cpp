/*
 * GUI tests of the COM panel of a view driven by ViewTest against a simulated device: the port
 * list built from hints and the environment, opening and closing with the lamp and buttons they
 * switch, RS-485 direction modes, latency-timer advice, address limits, scanning, adapters that
 * come and go, and a port that vanishes. Port hints are process-wide through gui::set_port_hints,
 * so tests that set them clear them at the end where later panels could see them. settle() lets
 * queued panel work finish before each check.
 */
#include "view_fixture.h"

#include "gui/main_window/rs485_controls.h"
#include "gui/widgets/led_widget.h"
#include "trov_modbus/testing/fake_sysfs.h"

#include <QComboBox>
#include <QSpinBox>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using gui::LedWidget;

class ComPanelTest : public ViewTest {
protected:
    // The simulated device answers at 12 unless a subclass passes another address, as
    // DeviceAtOneTest passes 1.
    explicit ComPanelTest(int device_address = 12)
        : ViewTest(configs::zedad_customer_config(), with_address(device_address)) {}
    static sim::Options with_address(int a) {
        sim::Options o;
        o.address = a;
        return o;
    }
    gui::ComWidget& com() { return *view_->com_widget(); }
};

TEST_F(ComPanelTest, ListOffersHintsFromCommandLineAndEnvironment) {
    gui::set_port_hints({"/tmp/first-hint"});
    // The environment list is colon-separated and repeats the command-line hint, which must still
    // appear only once, before the environment entries.
    setenv("FLASH_PORT_HINTS", "/tmp/env-a:/tmp/first-hint:/tmp/env-b", 1);
    com().get_serial_list();
    unsetenv("FLASH_PORT_HINTS");
    std::vector<std::string> names;
    for (const auto& p : com().ports()) names.push_back(p.name);
    // A missing name gives names.size(), so the ASSERT on env-b guards the order checks that
    // follow.
    const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    ASSERT_LT(at("/tmp/env-b"), static_cast<long>(names.size()));
    EXPECT_LT(at("/tmp/first-hint"), at("/tmp/env-a"));
    EXPECT_LT(at("/tmp/env-a"), at("/tmp/env-b"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "/tmp/first-hint"), 1);
    EXPECT_EQ(com().port_list()->count(), static_cast<int>(names.size()));

    // A port that appears later is offered the next time the list opens.
    gui::set_port_hints({"/tmp/first-hint", "/tmp/plugged-later"});
    // Opening the popup rereads the list, which is how the later hint becomes the last entry.
    com().port_list()->showPopup();
    com().port_list()->hidePopup();
    EXPECT_EQ(com().ports().back().name, "/tmp/plugged-later");
}

TEST_F(ComPanelTest, FirstHintedPortIsChosenAtStart) {
    // The run script names the simulator's port: the user only has to press Open.
    gui::set_port_hints({"/tmp/sim-link", "/tmp/other"});
    // A panel built while hints are set chooses the first hint; the hints are cleared right after
    // so later panels start empty.
    gui::ComWidget panel(nullptr, *harness_->bridge, "Modbus COM management", {}, {});
    gui::set_port_hints({});
    EXPECT_EQ(panel.port_list()->currentText().toStdString().find("/tmp/sim-link"), 0u);
}

TEST_F(ComPanelTest, RefusedPortTurnsTheLampRedAndStaysClosed) {
    gui::set_port_hints({"/nonexistent/tty"});
    com().get_serial_list();
    // The nonexistent hinted path is chosen as the list's last entry.
    com().port_list()->setCurrentIndex(com().port_list()->count() - 1);
    com().on_click_com_open();
    settle();
    EXPECT_FALSE(is_open());
    EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::red);
    EXPECT_TRUE(com().port_led()->is_on());
    EXPECT_EQ(com().open_button()->text(), "Open");
    EXPECT_TRUE(log_text().contains("ERROR : Serial port error: ")) << log_text().toStdString();
}

TEST_F(ComPanelTest, OpenAndCloseSwitchLampButtonsAndList) {
    open_port();
    EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::green);
    EXPECT_FALSE(com().port_list()->isEnabled());
    EXPECT_TRUE(com().scan_button()->isEnabled());
    EXPECT_TRUE(log_text().contains("INFO : Connected to " + QString::fromStdString(sim_.slave_path())));
    // The same button closes the port and reads Open again.
    com().open_button()->click();
    settle();
    EXPECT_FALSE(is_open());
    EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::grey);
    EXPECT_FALSE(com().port_led()->is_on());
    EXPECT_EQ(com().open_button()->text(), "Open");
    EXPECT_FALSE(com().scan_button()->isEnabled());
    EXPECT_TRUE(log_text().contains("INFO : Disconnected"));
}

// A pty has neither a kernel RS-485 mode nor RTS control: either choice is
// one error at opening, naming the choice and the cure; the adapter choice
// opens it and the device answers as before.
TEST_F(ComPanelTest, DirectionControlThePortRefusesIsOneErrorAtOpening) {
    gui::Rs485Controls& rs485 = *com().rs485_controls();
    EXPECT_FALSE(rs485.delay_before_box()->isEnabled());  // the adapter needs no delays
    // Each refused mode must log its own error exactly once, naming the port and the mode, with
    // the hint to choose another.
    for (const char* refused : {"kernel", "rts"}) {
        rs485.mode_box()->setCurrentText(refused);
        EXPECT_TRUE(rs485.delay_after_box()->isEnabled());
        choose_sim_port();
        com().on_click_com_open();
        settle();
        EXPECT_FALSE(is_open());
        EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::red);
        const QString error = "ERROR : Serial port error: port " + QString::fromStdString(sim_.slave_path()) +
                              " refuses RS-485 direction control " + refused;
        EXPECT_EQ(log_text().count(error), 1) << log_text().toStdString();
        EXPECT_TRUE(log_text().contains("; choose ")) << log_text().toStdString();
    }
    rs485.mode_box()->setCurrentText("adapter");
    // The address is set to the device's 12 before the adapter mode opens the port.
    com().address_box()->setValue(12);
    com().change_device_addr();
    open_port();
    EXPECT_FALSE(rs485.isEnabled());  // the choice stays as the port was opened
    trov_modbus::Rs485Mode mode{};
    // Reads the mode from inside a job on the open link, to show the adapter choice reached the
    // link.
    run_job(session::Use::read, [&](session::JobContext& ctx) { mode = ctx.link().rs485().mode; });
    EXPECT_EQ(mode, trov_modbus::Rs485Mode::adapter);
    view_->read_all_ro();
    settle();
    // Two errors are the kernel and rts refusals; reading all registers in adapter mode adds none.
    EXPECT_EQ(log_text().count("ERROR"), 2) << log_text().toStdString();
    com().open_button()->click();
    settle();
    EXPECT_TRUE(rs485.isEnabled());
}

// A USB adapter with the kernel's default 16 ms latency timer: the log says
// so once at each open, with the file to lower it in; at 1 ms it says nothing.
TEST_F(ComPanelTest, SlowAdapterLatencyTimerIsToldOncePerOpen) {
    const std::filesystem::path sys = std::filesystem::path(::testing::TempDir()) / "com_panel_sysfs";
    // canonical resolves the pty link to its real tty name, the name sysfs uses under class/tty.
    const std::string tty = std::filesystem::canonical(sim_.slave_path()).filename().string();
    const std::filesystem::path device = sys / "class" / "tty" / tty / "device";
    std::filesystem::create_directories(device);
    com().set_sysfs_root(sys.string());
    const QString advice = "WARNING : Serial port " + QString::fromStdString(sim_.slave_path()) +
                           " is a USB adapter with a latency timer of 16 ms";
    // The count is over the whole log: after the 16 ms open it is 1, and staying 1 after the 1 ms
    // open shows nothing new was logged.
    for (const auto& [timer, told] : {std::pair{"16", 1}, std::pair{"1", 1}}) {
        std::ofstream(device / "latency_timer") << timer << "\n";
        open_port();
        EXPECT_EQ(log_text().count(advice), told) << "timer " << timer;
        com().open_button()->click();
        settle();
    }
    // The advice names the latency_timer file to write 1 into.
    EXPECT_TRUE(log_text().contains("echo 1 > " + QString::fromStdString((device / "latency_timer").string())));
    std::filesystem::remove_all(sys);
}

// Two adapters of one make differ in their tooltips; the list's own text
// stays the description alone.
TEST_F(ComPanelTest, EachPortsTooltipSaysWhatTheDeviceTreeKnowsOfIt) {
    // FakeSysfs provides device entries for ttyUSB0 and ttyACM0; the simulator's pty has none.
    const trov_modbus::testing::FakeSysfs sys;
    com().set_sysfs_root(sys.root());
    gui::set_port_hints({"/dev/ttyUSB0", "/dev/ttyACM0", sim_.slave_path()});
    com().get_serial_list();
    const auto tip_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < com().ports().size(); ++i)
            if (com().ports()[i].name == name)
                return com().port_list()->itemData(static_cast<int>(i), Qt::ToolTipRole).toString();
        ADD_FAILURE() << name << " not listed";
        return QString();
    };
    const QString usb = tip_of("/dev/ttyUSB0");
    EXPECT_TRUE(usb.startsWith("/dev/ttyUSB0\nFTDI USB-RS485 Cable, serial FT4X1ABC, driver ftdi_sio\n"))
        << usb.toStdString();
    EXPECT_TRUE(usb.contains("latency timer of 16 ms")) << usb.toStdString();
    EXPECT_EQ(tip_of("/dev/ttyACM0"), "/dev/ttyACM0\nAcme Devices RS485 Bridge, driver cdc_acm");
    // With no sysfs entry the tooltip is the path alone.
    EXPECT_EQ(tip_of(sim_.slave_path()), QString::fromStdString(sim_.slave_path()));

    choose_sim_port();
    EXPECT_EQ(com().port_list()->toolTip(), QString::fromStdString(sim_.slave_path()));
}

TEST_F(ComPanelTest, AddressAbove247IsRefusedAndTheOldOneKept) {
    // Stepping past 247 is refused and the harness keeps 1; stepping from 7 is accepted and gives
    // 8.
    com().address_box()->setValue(247);
    com().address_box()->stepBy(1);
    settle();
    EXPECT_EQ(harness_->state().address, 1);
    EXPECT_TRUE(log_text().contains("ERROR : Invalid modbus address: Modbus address shall be in [0..247]"));
    com().address_box()->setValue(7);
    com().address_box()->stepBy(1);
    settle();
    EXPECT_EQ(harness_->state().address, 8);
}

TEST_F(ComPanelTest, ScanStartsAtTheBoxAndStopsAtTheFirstDevice) {
    open_port();
    com().address_box()->setValue(10);
    com().on_click_scan();
    settle();
    // Starting at 10, the scan tries 10, 11 and stops at 12 where the device answers, leaving both
    // box and device there.
    EXPECT_EQ(com().address_box()->value(), 12);
    EXPECT_EQ(device_->modbus_addr(), 12);
    EXPECT_TRUE(log_text().contains(QRegularExpression("INFO : TROVIK .* S/N:\\d+ found at modbus address 12")))
        << log_text().toStdString();
}

TEST_F(ComPanelTest, ScanFromAbove247DoesNothing) {
    open_port();
    com().address_box()->setValue(250);
    // From 250 no address is tried, so the request count stays as it was.
    const auto before = sim_.requests_seen();
    com().on_click_scan();
    settle();
    EXPECT_EQ(sim_.requests_seen(), before);
    EXPECT_EQ(com().scan_button()->text(), "Scan");
}

class DeviceAtOneTest : public ComPanelTest {
protected:
    DeviceAtOneTest() : ComPanelTest(1) {}
};

TEST_F(DeviceAtOneTest, ScanGoesOnFromOneUpToItsStartAndMutesTheLinkLines) {
    // From 5 the scan runs to 247, wraps to 1 and finds the device there.
    open_port();
    com().address_box()->setValue(5);
    com().on_click_scan();
    settle();
    EXPECT_EQ(com().address_box()->value(), 1);
    EXPECT_EQ(device_->modbus_addr(), 1);
    const QString log = log_text();
    EXPECT_TRUE(log.contains(QRegularExpression("INFO : TROVIK .* S/N:\\d+ found at modbus address 1\n")))
        << log.toStdString();
    // One progress line with every address tried, and none of the link's
    // lines for the silent ones.
    EXPECT_TRUE(log.contains("Scanning address 5 6 7 ")) << log.toStdString();
    // The progress line ends with 246 247 1, proving the wrap; no Event: or ERROR lines appear for
    // silent addresses.
    EXPECT_TRUE(log.contains(" 246 247 1")) << log.toStdString();
    EXPECT_FALSE(log.contains("ERROR")) << log.toStdString();
    EXPECT_FALSE(log.contains("Event:")) << log.toStdString();
}

TEST_F(ComPanelTest, ScanWithoutAnswerSaysSoAndGoesBackToItsStart) {
    open_port();
    // With the device silent, the scan runs once round all addresses and puts the box and device
    // back at its start, 244.
    sim_.set_silent(true);
    com().address_box()->setValue(244);
    com().on_click_scan();
    settle();
    EXPECT_TRUE(log_text().contains("WARNING : No device found at addresses 1 to 247")) << log_text().toStdString();
    EXPECT_EQ(com().address_box()->value(), 244);
    EXPECT_EQ(device_->modbus_addr(), 244);
    EXPECT_EQ(com().scan_button()->text(), "Scan");
}

TEST_F(ComPanelTest, ScanEndsWithAnErrorWhenThePortFails) {
    open_port();
    com().address_box()->setValue(3);
    // Stopping the simulator makes the first request fail with a serial-port error, which ends the
    // scan and closes the port.
    sim_.stop();  // the adapter pulled out
    com().on_click_scan();
    settle();
    EXPECT_TRUE(log_text().contains("ERROR : Scan stopped: serial port error: ")) << log_text().toStdString();
    EXPECT_EQ(com().address_box()->value(), 3);
    EXPECT_EQ(com().scan_button()->text(), "Scan");
    EXPECT_FALSE(is_open()) << "the session closed the lost port";
}

TEST_F(ComPanelTest, StopEndsTheScanAfterTheCurrentAddress) {
    open_port();
    sim_.set_silent(true);
    com().address_box()->setValue(1);
    com().on_click_scan();
    // The window's thread is free while the scan asks: Stop is a click like any other.
    QTest::qWait(150);
    EXPECT_EQ(com().scan_button()->text(), "Stop");
    com().scan_button()->click();
    settle();
    // A silent device means no address answers; stopping early keeps the box below 12.
    EXPECT_LT(com().address_box()->value(), 12);
    EXPECT_EQ(com().scan_button()->text(), "Scan");
    EXPECT_FALSE(com().scanning());
}

TEST_F(ComPanelTest, PortListFollowsAdaptersThatComeAndGoKeepingTheChoice) {
    gui::set_port_hints({"/tmp/adapter-a"});
    com().get_serial_list();
    com().port_list()->setCurrentIndex(com().port_list()->count() - 1);
    const auto offered = [this](const std::string& name) {
        return std::any_of(com().ports().begin(), com().ports().end(), [&](const auto& p) { return p.name == name; });
    };

    gui::set_port_hints({"/tmp/adapter-b", "/tmp/adapter-a"});
    // While closed, each one-second tick refreshes the list: a new adapter is offered and the
    // chosen one stays chosen.
    view_->one_sec_tick();
    settle();
    EXPECT_TRUE(offered("/tmp/adapter-b"));
    EXPECT_EQ(com().port_list()->currentText(), "/tmp/adapter-a");

    gui::set_port_hints({"/tmp/adapter-b"});
    view_->one_sec_tick();
    settle();
    // An adapter no longer hinted disappears from the list at the next tick.
    EXPECT_FALSE(offered("/tmp/adapter-a"));

    // An open port's list stays as it is.
    open_port();
    // Once open, the tick leaves the list's length as it was.
    const int count = com().port_list()->count();
    gui::set_port_hints({"/tmp/adapter-c"});
    view_->one_sec_tick();
    settle();
    EXPECT_EQ(com().port_list()->count(), count);
    gui::set_port_hints({});
}

// The simulator behind a fixed link name, so that it can go away and come back.
class LostPortTest : public ViewTest {
protected:
    LostPortTest() : ViewTest(configs::zedad_customer_config(), linked()) {}
    static sim::Options linked() {
        sim::Options o;
        // A fixed link path with the process id lets the simulator stop and start again under the
        // same name.
        o.link = "/tmp/flash_lost_port_" + std::to_string(::getpid());
        return o;
    }
    void open_link() {
        // Hints are set only while the list is read and the port opened, then cleared.
        gui::set_port_hints({linked().link});
        com().get_serial_list();
        com().choose_port(linked().link);
        com().on_click_com_open();
        settle();
        gui::set_port_hints({});
    }
    gui::ComWidget& com() { return *view_->com_widget(); }
};

TEST_F(LostPortTest, DeviceGoneDuringTheRefreshClosesThePanelOnceAndOpensAgainWhenBack) {
    open_link();
    ASSERT_TRUE(is_open());
    sim_.stop();
    view_->one_sec_tick();
    settle();
    // Snapshot after the first tick since the loss; two more ticks must add nothing.
    const QString after_loss = log_text();
    view_->one_sec_tick();
    view_->one_sec_tick();
    settle();

    EXPECT_FALSE(is_open());
    EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::red);
    EXPECT_TRUE(com().port_led()->is_on());
    EXPECT_EQ(com().open_button()->text(), "Open");
    EXPECT_TRUE(com().port_list()->isEnabled());
    EXPECT_FALSE(com().scan_button()->isEnabled());
    // Every widget that needs an open port is disabled again.
    for (QWidget* w : view_->open_only_widgets()) EXPECT_FALSE(w->isEnabled());
    const QString lost = "ERROR : Serial port error: lost port " + QString::fromStdString(linked().link) +
                         " (device removed or disconnected)";
    EXPECT_EQ(after_loss.count(lost), 1) << after_loss.toStdString();
    EXPECT_EQ(log_text(), after_loss);  // no further errors while it is gone

    // Restarting the simulator under the same link lets the port open again, and a tick afterwards
    // logs no new error.
    sim_.start();
    open_link();
    EXPECT_TRUE(is_open());
    EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::green);
    view_->one_sec_tick();
    settle();
    EXPECT_EQ(log_text().count("ERROR"), after_loss.count("ERROR")) << log_text().toStdString();
}

}  // namespace

namespace {

// The adapter pulled out in the middle of a job of several requests: the
// job ends with its one error line, the session closes and says so once,
// and the window shows a closed port with a red lamp.
TEST_F(LostPortTest, APortThatVanishesMidJobEndsItWithOneLineAndClosesTheWindowsPort) {
    open_link();
    ASSERT_TRUE(is_open());
    grant_all();
    view_->read_access();
    // Reading all values first gives write-all something to send; forget_reads then clears the
    // recorded reads so only writes follow.
    rows().on_click_read_all_rw();
    settle();
    bus_.forget_reads();
    std::thread unplug([this] {
        const auto writes = [this] {
            const std::vector<std::string> frames = bus_.frames();
            // Counts frames whose characters 3 and 4 read 06.
            return std::count_if(frames.begin(), frames.end(),
                                 [](const std::string& f) { return f.substr(3, 2) == "06"; });
        };
        // Waits up to about 2 s for five such frames, then stops the simulator whether or not they
        // came, so the join cannot hang.
        for (int i = 0; i < 2000 && writes() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sim_.stop();
    });
    rows().on_click_write_all_rw();
    settle();
    unplug.join();
    settle();

    EXPECT_FALSE(is_open());
    // After the port closes the kind verdict is reset to unchecked.
    EXPECT_EQ(verdict(), devices::KindVerdict::unchecked);
    EXPECT_EQ(com().port_led()->colour(), LedWidget::Colour::red);
    EXPECT_EQ(com().open_button()->text(), "Open");
    const QString log = log_text();
    // One line for the failed write job and one for the lost port, with no repeats.
    EXPECT_EQ(log.count("ERROR : Modbus write registers failed: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("ERROR : Serial port error: lost port " + QString::fromStdString(linked().link)), 1)
        << log.toStdString();
    for (QWidget* w : view_->open_only_widgets()) EXPECT_FALSE(w->isEnabled());
}

}  // namespace
