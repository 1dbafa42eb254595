/*
 * Drives the Ze-DAD main window offscreen through the ViewTest fixture: each test builds a
 * simulator, a session harness and a View, opens the simulated port through the port panel,
 * changes the simulator's registers or injects faults, then settles and checks colours, enabled
 * controls, log text and the frames BusWitness recorded. Derived fixtures choose another build or
 * other simulator options: a device of another kind, one answering at address 5, one in its
 * bootloader, a reply lost at opening. The reentry tests click while a job runs and read the
 * recorded function codes to check that jobs run one after another, in click order. Each action is
 * followed by settle() before a check, because requests run as session jobs.
 */
#include "view_fixture.h"

#include "core/errors.h"
#include "devices/zedad_device.h"
#include "gui/main_window/application.h"
#include "gui/main_window/commands_panel.h"
#include "gui/main_window/diagnostics_panel.h"
#include "gui/main_window/flags_panel.h"
#include "gui/widgets/led_widget.h"
#include "gui/widgets/value_field.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <functional>
#include <chrono>
#include <sstream>
#include <thread>
#include <utility>

namespace {

using gui::LedWidget;

// READ too waits for an open port: clicked before, it could only fail.
TEST_F(ViewTest, StartsWithEveryOpenOnlyControlDisabled) {
    // With no arguments the fixture uses the Ze-DAD customer build.
    EXPECT_EQ(view_->windowTitle(), "Ze-DAD Service software v2.0");
    EXPECT_TRUE(view_->scrolled()) << "34 setting rows and the log panel on a 768-pixel screen";
    EXPECT_EQ(view_->force_unlock_box(), nullptr);
    EXPECT_EQ(view_->diagnostics(), nullptr);
    ASSERT_EQ(rows().rows(), 34);
    ASSERT_EQ(view_->menu_buttons().size(), 2u);
    EXPECT_EQ(view_->menu_buttons()[1]->text(), "Settings' Loader");
    EXPECT_EQ(view_->commands().names(),
              (std::vector<std::string>{"RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS"}));
    const std::vector<QWidget*>& open_only = view_->open_only_widgets();
    // The supervision READ button must be among the open-only widgets, so it is disabled with the
    // rest until the port opens.
    EXPECT_NE(std::find(open_only.begin(), open_only.end(), view_->supervision().read_button()), open_only.end());
    for (QWidget* w : open_only) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    for (int i = 0; i < rows().rows(); ++i) EXPECT_FALSE(rows().spin_box(i)->isEnabled());
    // A row never read holds -1 in its spin box and shows white.
    EXPECT_EQ(rows().spin_box(0)->value(), -1);
    EXPECT_EQ(rows().field(0)->colour(), "white");
}

TEST_F(ViewTest, FlagRegistersShowOnlyTheirGroupsFlagsInBitOrder) {
    const int status = ro_row_of("STATUS");
    // Only the group's eight STATUS flags are listed, in bit order.
    EXPECT_EQ(view_->flags().labels(status),
              (std::vector<std::string>{"Initialized", "Ready", "Com error", "Error", "Failure", "ALT Trigger",
                                        "Bootloader", "Factory access"}));
    EXPECT_EQ(view_->flags().leds(status).size(), 8u);
    // What the window shows is its own choice: the device's map keeps every flag.
    EXPECT_EQ(view_->supervision().reg(status).bitfield, device_->kind().register_def("STATUS")->bitfield);
    // Bitfield registers get lamps instead of a value field, so the field pointer is null.
    EXPECT_EQ(view_->supervision().field(status), nullptr);
    EXPECT_EQ(view_->flags().leds(ro_row_of("COM_ERRORS")).size(), 6u);
}

TEST_F(ViewTest, TickDoesNothingWhileClosedBusyOrNotAutoRefreshing) {
    // With the port closed, a refresh sends nothing: the simulator has seen no request at all.
    view_->refresh();
    settle();
    EXPECT_EQ(sim_.requests_seen(), 0u);
    open_port();
    // The opening's own requests form the baseline, so later counts measure only what each step
    // adds.
    const std::size_t opened = sim_.requests_seen();  // the device reached as every opening does
    // A job of the window's own is under way: the tick is no second job behind it.
    rows().on_click_read_all_rw();
    view_->refresh();
    settle();
    EXPECT_EQ(sim_.requests_seen(), opened + 1) << "the rows' read alone";
    // With auto-refresh off, refresh sends nothing.
    view_->autorefresh_box()->setChecked(false);
    view_->refresh();
    settle();
    EXPECT_EQ(sim_.requests_seen(), opened + 1);
    view_->autorefresh_box()->click();  // back on
    EXPECT_FALSE(view_->refresh_inhibited());
    view_->refresh();
    // The two refreshes post one tick between them. That tick adds three requests, which brings
    // the total to opened + 1 + 3.
    view_->refresh();  // not queued twice
    settle();
    // Supervision block, the serial number (still the device checked?), then the access bitmap.
    EXPECT_EQ(sim_.requests_seen(), opened + 4);
}

// Nothing processes the window's events inside a request: a tick (or any
// click) waits until the window's thread is free, and its job waits for
// the one before it.
TEST_F(ViewTest, NothingRunsInsideARequestAndTheLogPanelPumpsNoEvents) {
    open_port();
    bool ticked = false;
    // The zero-delay timer can fire only if something processes the window's events. The log panel
    // writing a line must not, so ticked stays false until settle().
    QTimer::singleShot(0, view_.get(), [&] { ticked = true; });
    logging::info("a line in the log panel");
    EXPECT_FALSE(ticked) << "the log panel let the window run a timer inside its line";
    settle();
    EXPECT_TRUE(ticked);
}

TEST_F(ViewTest, OpeningEnablesOpenOnlyControlsAndTheTickRefreshes) {
    // The simulator's register 269 is TEMPERATURE. At 60 it reads just above range, and its field
    // must turn darkorange; 59 later turns it greenyellow again.
    sim_.set_holding_register(269, 60);  // TEMPERATURE just above its range
    // A 20 ms tick lets the window refresh on its own, with no call from the test. Once a value is
    // shown, which the test waits up to 3 s for, the period goes back to an hour so no tick lands
    // during the checks.
    view_->set_tick_period(20);
    open_port();
    for (QWidget* w : view_->open_only_widgets()) EXPECT_TRUE(w->isEnabled());
    const int temp = ro_row_of("TEMPERATURE");
    const gui::SupervisionPanel& supervision = view_->supervision();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !supervision.text(temp).empty(); }, 3000));
    view_->set_tick_period(3600 * 1000);
    settle();
    EXPECT_EQ(supervision.text(temp), "60°C");
    EXPECT_EQ(supervision.field(temp)->colour(), "darkorange");
    EXPECT_EQ(supervision.field(ro_row_of("INPUT_VOLTAGE"))->colour(), "greenyellow");

    sim_.set_holding_register(269, 59);
    sim_.set_holding_register(256, 0x0006);  // Initialized, Ready
    view_->read_all_ro();
    settle();
    EXPECT_EQ(supervision.field(temp)->colour(), "greenyellow");
    const auto& leds = view_->flags().leds(ro_row_of("STATUS"));
    EXPECT_TRUE(leds[0]->is_on());
    // A lamp keeps its colour when off: Ready-type lamps are green, and Com error is yellow even
    // when dark.
    EXPECT_EQ(leds[0]->colour(), LedWidget::Colour::green);
    EXPECT_FALSE(leds[2]->is_on());  // Com error
    EXPECT_EQ(leds[2]->colour(), LedWidget::Colour::yellow);

    view_->com_widget()->on_click_com_close();
    settle();
    for (QWidget* w : view_->open_only_widgets()) EXPECT_FALSE(w->isEnabled());
}

TEST_F(ViewTest, AccessBitsDriveWriteControlsAndCommandButtons) {
    open_port();
    // All 16 bitmap words (512–527) are cleared first. Word 0 bit 0 grants the setting at address
    // 0 (SERIAL), and word 8 bit 3 grants coil 3 (CLEAR). Setting rights are indexed by register
    // address; command rights start at word 8 and are indexed by coil number.
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    sim_.set_holding_register(512, 0x0001);      // SERIAL, address 0
    sim_.set_holding_register(512 + 8, 1 << 3);  // coil 3: CLEAR
    view_->read_access();
    settle();
    const int serial = row_of("SERIAL"), date = row_of("DATE_CODE");
    EXPECT_TRUE(rows().spin_box(serial)->isEnabled());
    EXPECT_TRUE(rows().w_button(serial)->isEnabled());
    EXPECT_FALSE(rows().spin_box(date)->isEnabled());
    EXPECT_FALSE(rows().w_button(date)->isEnabled());
    // The R button stays enabled on a row whose write right is off.
    EXPECT_TRUE(rows().r_button(date)->isEnabled());  // reading is never restricted
    const gui::CommandsPanel& commands = view_->commands();
    // Of all command buttons, only CLEAR is enabled, since it is the only command granted.
    for (std::size_t b = 0; b < commands.names().size(); ++b)
        EXPECT_EQ(commands.buttons()[b]->isEnabled(), commands.names()[b] == "CLEAR") << commands.names()[b];
}

TEST_F(ViewTest, FactoryAccessEnablesEverythingWithoutReadingTheBitmap) {
    open_port();
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    // The bitmap is all zero here, so only the Factory access flag in STATUS can enable every
    // write below.
    sim_.set_holding_register(256, 0x8000);  // Factory access
    view_->refresh();
    settle();
    EXPECT_TRUE(view_->factory_access());
    const auto before = sim_.requests_seen();
    view_->refresh();
    settle();
    // A second refresh sends two requests, not the three a normal tick sends: the bitmap read is
    // skipped while factory access holds.
    EXPECT_EQ(sim_.requests_seen() - before, 2u) << "the supervision block and the serial number, no bitmap";
    for (int i = 0; i < rows().rows(); ++i) EXPECT_TRUE(rows().w_button(i)->isEnabled());
    for (QPushButton* c : view_->commands().buttons()) EXPECT_TRUE(c->isEnabled());
}

// A build whose flag lamps leave out "Bootloader" and "Factory access".
const configs::Configuration& without_access_lamps() {
    // A function-local static, so the reduced configuration is built once and the fixture's
    // reference to it stays valid for every test.
    static const configs::Configuration config = [] {
        configs::Configuration c = configs::zedad_customer_config();
        c.module = "zedad_without_access_lamps";
        // at(0) throws if the build has no flag group. The two lamps are removed from the first
        // group only.
        std::vector<configs::item>& status = c.flags_groups.at(0).list;
        std::erase_if(status,
                      [](const configs::item& f) { return f.name == "Bootloader" || f.name == "Factory access"; });
        return c;
    }();
    return config;
}

class HiddenAccessLampsView : public ViewTest {
protected:
    HiddenAccessLampsView() : ViewTest(without_access_lamps()) {}
};

// Factory access and bootloader still decide what is writable and what is read, even though the
// window shows no lamp for either flag.
TEST_F(HiddenAccessLampsView, FactoryAccessAndBootloaderStillDecide) {
    open_port();
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    sim_.set_holding_register(256, 0x8000);  // Factory access
    view_->refresh();
    settle();
    EXPECT_TRUE(view_->factory_access());
    for (int i = 0; i < rows().rows(); ++i) EXPECT_TRUE(rows().w_button(i)->isEnabled());

    // The flag says Bootloader though the device answers as its application:
    // the bitmap is not read.
    sim_.set_holding_register(256, 0x4000);
    view_->refresh();
    settle();
    EXPECT_TRUE(view_->bootloader());
    EXPECT_FALSE(view_->factory_access());
    // Clearing the trace leaves only this refresh's reads, none of which may cover address 512,
    // the bitmap's first word.
    bus_.forget_reads();
    view_->refresh();
    settle();
    for (const BusWitness::Read& r : bus_.reads()) EXPECT_FALSE(r.covers(512)) << "the bitmap is not read";
}

TEST_F(ViewTest, ReadAndWriteOneRow) {
    open_port();
    grant_all();
    view_->read_access();
    settle();
    const int cap = row_of("STORE_CAPACITY");
    // Register 8 is STORE_CAPACITY, the address checked through sim_.settings()[8] below.
    sim_.set_holding_register(8, 4700);
    QTest::mouseClick(rows().r_button(cap), Qt::LeftButton);
    settle();
    EXPECT_EQ(rows().rw_value(cap), 4700);
    EXPECT_EQ(rows().text(cap), "4700µF");
    EXPECT_EQ(rows().field(cap)->colour(), "darkorange");

    // Any edit marks the row yellow: changed but not yet written.
    rows().spin_box(cap)->stepBy(1);
    EXPECT_EQ(rows().field(cap)->colour(), "yellow");
    rows().spin_box(cap)->setValue(6600);
    QTest::mouseClick(rows().w_button(cap), Qt::LeftButton);
    settle();
    // The write reaches the simulator, then the row turns greenyellow and the log names the value
    // in its unit.
    EXPECT_EQ(sim_.settings()[8], 6600);
    EXPECT_EQ(rows().field(cap)->colour(), "greenyellow");
    EXPECT_EQ(rows().field(cap)->text(), QString::fromUtf8("6600µF"));
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("INFO : STORE_CAPACITY written: 6600µF")))
        << log_text().toStdString();
}

TEST_F(ViewTest, WritingARowNeverReadIsRefusedWithAClearError) {
    // Refused before opening, so the opening's read of SERIAL already gets Modbus exception 2
    // (illegal data address). The row is never read, so W must not send a write: the setting stays
    // and the field turns red.
    refuse_row("SERIAL");
    open_port();
    grant_all();
    view_->read_access();
    settle();
    const int serial = row_of("SERIAL");
    const auto before = sim_.settings()[0];
    rows().on_click_W(serial);
    settle();
    EXPECT_EQ(sim_.settings()[0], before);
    EXPECT_EQ(rows().field(serial)->colour(), "red");
    EXPECT_TRUE(log_text().contains("Modbus write registers fail: ")) << log_text().toStdString();
    EXPECT_FALSE(log_text().contains("written")) << log_text().toStdString();
}

TEST_F(ViewTest, ReadAllThenWriteAllStopsAtTheFirstFailure) {
    open_port();
    grant_all();
    view_->read_access();
    rows().on_click_read_all_rw();
    settle();
    for (int i = 0; i < rows().rows(); ++i) EXPECT_NE(rows().field(i)->colour(), "red");
    // The first four rows get 100, 101, 102 and 103.
    for (int i = 0; i < 4; ++i) rows().spin_box(i)->setValue(100 + i);
    const auto fourth_before = sim_.settings()[3];

    // Two requests pass, the third gets no reply.
    sim_.inject({.kind = sim::FaultKind::late, .count = 2, .delay = std::chrono::milliseconds(0)});
    sim_.inject({.kind = sim::FaultKind::silent, .count = 1});
    rows().on_click_write_all_rw();
    settle();
    const auto settings = sim_.settings();
    EXPECT_EQ(settings[0], 100);
    EXPECT_EQ(settings[1], 101);
    EXPECT_EQ(settings[3], fourth_before);
    for (int i = 0; i < rows().rows(); ++i) EXPECT_EQ(rows().field(i)->colour(), "red");
    EXPECT_EQ(log_text().count("Modbus write registers failed: "), 1);
    EXPECT_FALSE(log_text().contains("registers written"));
}

TEST_F(ViewTest, ValuesNoLongerTheDevicesShowAsNotCurrent) {
    const int status = ro_row_of("STATUS"), temp = ro_row_of("TEMPERATURE"), cap = row_of("STORE_CAPACITY");
    const gui::SupervisionPanel& supervision = view_->supervision();
    const auto& leds = view_->flags().leds(status);
    // clang-format off
    const std::vector<std::pair<std::string, std::function<void()>>> endings = {
        {"Reset", [&] { view_->commands().on_click_cmd("RESET"); }},
        {"device gone", [&] { sim_.set_silent(true); view_->read_all_ro(); }},
        {"Close", [&] { view_->com_widget()->on_click_com_close(); }},
    };
    // clang-format on
    open_port();
    grant_all();
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        // Each round restores an answering, ready device, waits past a restart, and reads
        // supervision and STORE_CAPACITY again, so the ASSERTs hold before each ending.
        sim_.set_silent(false);
        QTest::qWait(60);                        // past the simulated restart
        sim_.set_holding_register(256, 0x0006);  // Initialized, Ready
        view_->read_all_ro();
        rows().on_click_R(cap);
        settle();
        ASSERT_EQ(supervision.field(temp)->colour(), "greenyellow");
        ASSERT_TRUE(leds[0]->is_on());
        end();
        settle();
        EXPECT_NE(supervision.field(temp)->colour(), "greenyellow");
        EXPECT_EQ(rows().field(cap)->colour(), "white");
        EXPECT_FALSE(leds[0]->is_on());
        // After each ending, the spin box keeps the last value read, which still equals the
        // simulator's setting.
        EXPECT_EQ(rows().rw_value(cap), sim_.settings()[8]) << "the value stays, to be written again";
    }
}

// The rows hold the device's settings as soon as the port opens, and again
// once the device answers after a restart, without a click.
TEST_F(ViewTest, SettingsAreReadWhenThePortOpensAndOnceTheDeviceAnswersAfterAReset) {
    const int cap = row_of("STORE_CAPACITY");
    sim_.set_holding_register(8, 6600);
    open_port();
    settle();
    const std::vector<std::uint16_t> settings = sim_.settings();
    for (int i = 0; i < rows().rows(); ++i) {
        SCOPED_TRACE(rows().rw_register(i).name);
        // Each row's value must equal the simulator's setting at that row's address, read with no
        // click.
        EXPECT_EQ(rows().rw_value(i), settings.at(static_cast<std::size_t>(rows().rw_register(i).address)));
        EXPECT_NE(rows().field(i)->colour(), "white");
    }
    EXPECT_EQ(rows().text(cap), "6600µF");
    EXPECT_EQ(rows().field(cap)->colour(), "greenyellow");

    grant_all();
    // Reset makes every row white again. After the 60 ms restart, one refresh finds the device
    // answering, checks it and reads 9900.
    view_->commands().on_click_cmd("RESET");
    settle();
    EXPECT_EQ(rows().field(cap)->colour(), "white");
    QTest::qWait(60);  // past the simulated restart
    sim_.set_holding_register(8, 9900);
    view_->refresh();  // the tick: the device answers again, is checked again and read
    settle();
    EXPECT_EQ(rows().text(cap), "9900µF");
    EXPECT_EQ(rows().field(cap)->colour(), "greenyellow");
    bus_.forget_reads();
    view_->refresh();
    settle();
    // Once read, the settings are not read again on a tick: among setting rows outside the kind
    // probes, only SERIAL is read.
    EXPECT_EQ(rows_read(), std::vector<std::string>{"SERIAL"})
        << "read once, not at every tick: the serial number only";
}

TEST_F(ViewTest, ARegisterTheDeviceRefusesStaysWhiteAndIsSaidOnce) {
    const int cap = row_of("STORE_CAPACITY");
    // Every read covering STORE_CAPACITY's address gets exception 2. The row stays white at -1
    // while every other row is read.
    refuse_row("STORE_CAPACITY");
    open_port();
    settle();
    EXPECT_EQ(rows().field(cap)->colour(), "white");
    EXPECT_EQ(rows().rw_value(cap), -1);
    for (int i = 0; i < rows().rows(); ++i) {
        if (i != cap) {
            EXPECT_NE(rows().field(i)->colour(), "white") << rows().rw_register(i).name;
        }
    }

    grant_all();
    view_->commands().on_click_cmd("RESET");
    settle();
    QTest::qWait(60);
    view_->refresh();
    settle();
    EXPECT_EQ(rows().field(cap)->colour(), "white");
    // Refused at opening and again after the reset, yet the refusal is logged once, and never as
    // an ERROR.
    EXPECT_EQ(log_text().count("STORE_CAPACITY not read: the device refuses to give it (Illegal address)"), 1)
        << log_text().toStdString();
    EXPECT_FALSE(log_text().contains("ERROR")) << log_text().toStdString();
}

TEST_F(ViewTest, ASpinBoxOffersNoMinusOneOnceAValueIsKnown) {
    open_port();
    grant_all();
    view_->read_access();
    const int cap = row_of("STORE_CAPACITY");
    // With 0 read, a step down stays at 0: once a value is known, -1 is no longer the box's
    // minimum. No change means no yellow.
    sim_.set_holding_register(8, 0);
    rows().on_click_R(cap);
    settle();
    rows().spin_box(cap)->stepBy(-1);
    EXPECT_EQ(rows().spin_box(cap)->value(), 0);
    EXPECT_NE(rows().field(cap)->colour(), "yellow") << "no change, nothing to write";
}

TEST_F(ViewTest, CommandButtonReportsSuccessAndFailure) {
    open_port();
    grant_all();
    view_->read_access();
    settle();
    const std::vector<std::string>& names = view_->commands().names();
    // The button is found by CLEAR's position in names(), which matches buttons() index for index.
    const auto clear = std::find(names.begin(), names.end(), "CLEAR") - names.begin();
    QTest::mouseClick(view_->commands().button(static_cast<int>(clear)), Qt::LeftButton);
    settle();
    EXPECT_TRUE(log_text().contains("INFO : CLEAR command: Acknoleged"));
    // A silent device turns the same click into the logged failure line.
    sim_.set_silent(true);
    view_->commands().on_click_cmd("CLEAR");
    settle();
    EXPECT_TRUE(log_text().contains("ERROR : CLEAR command: Failed: Failed to execute CLEAR command"));
}

TEST_F(ViewTest, LinkErrorsAreCountedAndLogged) {
    open_port();
    // Each fault raises only its own counter, by one: silence counts as a timeout, a bad CRC as
    // crc, a truncated reply as frame.
    sim_.set_silent(true);
    rows().on_click_R(0);
    settle();
    EXPECT_EQ(view_->link_errors().timeout, 1);
    EXPECT_TRUE(log_text().contains("ERROR : Event: No_response"));
    EXPECT_TRUE(log_text().contains("ERROR : Received: None"));
    EXPECT_TRUE(log_text().contains("Modbus read registers fail: "));
    EXPECT_EQ(rows().field(0)->colour(), "red");

    sim_.set_silent(false);
    sim_.inject({.kind = sim::FaultKind::bad_crc});
    rows().on_click_R(0);
    settle();
    EXPECT_EQ(view_->link_errors().crc, 1);
    sim_.inject({.kind = sim::FaultKind::truncated});
    rows().on_click_R(0);
    settle();
    EXPECT_EQ(view_->link_errors().frame, 1);
    EXPECT_FALSE(log_text().contains("Frame_OK"));  // good replies stay on the console
}

TEST_F(ViewTest, ItemsWithoutActionSayWhichOne) {
    // NVM_VIEW has no action in this build, and the error line names the item.
    view_->on_click_item("NVM_VIEW");
    EXPECT_TRUE(log_text().contains("ERROR : No action linked to commandNVM_VIEW"));
}

TEST_F(ViewTest, MenuButtonsOpenTheirToolWindows) {
    open_port();
    QTest::mouseClick(view_->menu_buttons()[0], Qt::LeftButton);
    // A tool window opens as a direct child of the view with its own window flag, so it is found
    // among direct children by its title.
    const auto windows = view_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const bool opened = std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
        return w->isWindow() && w->windowTitle() == "Device's bootloader";
    });
    EXPECT_TRUE(opened);
}

TEST_F(ViewTest, DiagnosticsActionsLogTheirResultAsARecord) {
    open_port();
    // READ_BASIC_ID logs its identification as a record; RESTART_COM returns nothing and logs
    // "None".
    view_->on_click_item("READ_BASIC_ID");
    settle();
    EXPECT_TRUE(log_text().contains("INFO : {'VendorName': 'TROVIK'")) << log_text().toStdString();
    view_->on_click_item("RESTART_COM");
    settle();
    EXPECT_TRUE(log_text().contains("INFO : None"));
}

TEST_F(ViewTest, ScanFindsTheDeviceAtItsAddress) {
    open_port();
    // Starting from address 0, the scan must set both the address box and the device to the
    // simulator's address, then give the button back its "Scan" text.
    view_->com_widget()->address_box()->setValue(0);
    sim_.set_silent(false);
    view_->com_widget()->on_click_scan();
    settle();
    EXPECT_EQ(view_->com_widget()->address_box()->value(), sim_.address());
    EXPECT_EQ(device_->modbus_addr(), sim_.address());
    EXPECT_TRUE(log_text().contains("found at modbus address " + QString::number(sim_.address())))
        << log_text().toStdString();
    EXPECT_EQ(view_->com_widget()->scan_button()->text(), "Scan");
}

class FactoryViewTest : public ViewTest {
protected:
    FactoryViewTest() : ViewTest(configs::zedad_factory_config()) {}
};

TEST_F(FactoryViewTest, ShowsFactoryControlsAndScrollsOnASmallScreen) {
    EXPECT_TRUE(view_->scrolled());
    ASSERT_NE(view_->force_unlock_box(), nullptr);
    EXPECT_TRUE(view_->force_unlock_box()->isEnabled());
    ASSERT_NE(view_->diagnostics(), nullptr);
    EXPECT_FALSE(view_->diagnostics()->hack_buttons().empty());
    open_port();
    // With the bitmap cleared, W is off. The force-unlock box then enables every W and menu button
    // with no request and no settle.
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    view_->read_access();
    settle();
    EXPECT_FALSE(rows().w_button(0)->isEnabled());
    view_->force_unlock_box()->click();
    for (int i = 0; i < rows().rows(); ++i) EXPECT_TRUE(rows().w_button(i)->isEnabled());
    for (QPushButton* b : view_->menu_buttons()) EXPECT_TRUE(b->isEnabled());
}

TEST_F(FactoryViewTest, HackButtonsCountTheFaultsTheyProvoke) {
    open_port();
    // The device ignores a request with a bad CRC. The link's error escapes
    // the button's handler: an unhandled error on the console, and the
    // program goes on.
    std::ostringstream console;
    // Unhandled errors go to this stream. It is reset to nullptr before console goes out of scope,
    // so nothing later writes into a destroyed stream.
    gui::Application::set_console(&console);
    gui::DiagnosticsPanel& diagnostics = *view_->diagnostics();
    ASSERT_EQ(diagnostics.hack_buttons()[1]->text(), "Corrupted CRC");
    QTest::mouseClick(diagnostics.hack_buttons()[1], Qt::LeftButton);
    settle();
    gui::Application::set_console(nullptr);
    EXPECT_NE(console.str().find("Unhandled error: NoResponseError: "), std::string::npos) << console.str();
    EXPECT_EQ(view_->link_errors().timeout, 1);
    // With no hack chosen, nothing is provoked: the timeout count stays at 1.
    diagnostics.on_click_hack(std::nullopt);
    settle();
    EXPECT_EQ(view_->link_errors().timeout, 1);
    diagnostics.read_all_diag();
    settle();
    EXPECT_EQ(diagnostics.counter_field(0)->colour(), "greenyellow");
}

TEST(ViewConstruction, ARegisterMissingFromTheMapStopsIt) {
    configs::Configuration config = configs::zedad_customer_config();
    // An unknown register name makes the View constructor throw core::ValueError. Building without
    // a throw is a failure.
    config.setting_reg_list.push_back("NO_SUCH_REG");
    gui_test::SessionHarness harness(config);
    try {
        gui::View view(*harness.bridge, config, {}, QSize(1920, 1080));
        ADD_FAILURE() << "built a window for an unknown register";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Register NO_SUCH_REG does not exist in device reg list");
    }
}

}  // namespace

namespace {

// A 5 ms restart keeps every simulated restart inside the tests' 60 ms waits. The factory key is
// passed to the simulator only when given.
sim::Options simulated(const char* kind, std::optional<std::uint16_t> key = std::nullopt) {
    sim::Options o;
    o.kind = kind;
    o.factory_key = key;
    o.restart_time = std::chrono::milliseconds(5);
    return o;
}

// The Ze-DAD's window on a device of another kind.
class OtherKindViewTest : public ViewTest {
protected:
    // The Ze-DAD customer window talks to a simulated Ri-ZE 2.x.
    OtherKindViewTest() : ViewTest(configs::zedad_customer_config(), simulated("rize2")) {}
};

TEST_F(OtherKindViewTest, SaidOnceWhenThePortOpensThenNeitherWrittenNorRefreshed) {
    open_port();
    grant_all();
    // Two refreshes and an access read follow the opening. None of them may read beyond the serial
    // number at address 0, nor repeat the kind message.
    bus_.forget_reads();
    view_->refresh();
    settle();
    view_->refresh();
    view_->read_access();
    settle();

    // Its serial number says whether it is still there; nothing else is read.
    EXPECT_EQ(rows_read(), std::vector<std::string>{"SERIAL"}) << "its settings are not this kind's";
    for (const BusWitness::Read& r : bus_.reads()) EXPECT_EQ(r.first, 0) << "only the serial number";
    const QString line = "Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x";
    EXPECT_EQ(log_text().count(line), 1) << log_text().toStdString();
    EXPECT_FALSE(log_text().contains("Illegal address"));
    for (int i = 0; i < rows().rows(); ++i) EXPECT_FALSE(rows().w_button(i)->isEnabled());
}

// The Ze-DAD's window opened at address 1 on a bus whose device answers at 5.
sim::Options at_five(const char* kind) {
    // The window still opens at address 1 while the simulated device answers only at 5.
    sim::Options o = simulated(kind);
    o.address = 5;
    return o;
}
class ZeDadAtFiveViewTest : public ViewTest {
protected:
    ZeDadAtFiveViewTest() : ViewTest(configs::zedad_customer_config(), at_five("zedad")) {}
};
class RiZE2AtFiveViewTest : public ViewTest {
protected:
    RiZE2AtFiveViewTest() : ViewTest(configs::zedad_customer_config(), at_five("rize2")) {}
};

TEST_F(ZeDadAtFiveViewTest, ATypedAddressIsCheckedAndReadAsAtAnOpening) {
    open_port();
    EXPECT_EQ(rows_read(), std::vector<std::string>{}) << "nobody answers at 1";
    view_->com_widget()->address_box()->setValue(5);
    // Confirming address 5 triggers the same kind check and full settings read an opening does.
    // Confirming 5 again, for the same device, reads nothing.
    view_->com_widget()->change_device_addr();  // as when the user confirms the typed value
    settle();
    EXPECT_EQ(verdict(), devices::KindVerdict::matches);
    const std::vector<std::uint16_t> settings = sim_.settings();
    for (int i = 0; i < rows().rows(); ++i)
        EXPECT_EQ(rows().rw_value(i), settings.at(static_cast<std::size_t>(rows().rw_register(i).address)))
            << rows().rw_register(i).name;

    bus_.forget_reads();
    view_->com_widget()->change_device_addr();  // confirmed again, unchanged
    settle();
    EXPECT_EQ(rows_read(), std::vector<std::string>{}) << "the same device is not read again";
}

// An address confirmed while a job waits for its reply is taken between
// jobs: the job in flight completes at the address it began with.
TEST_F(ZeDadAtFiveViewTest, AnAddressConfirmedDuringARequestIsTakenOnceItIsOver) {
    open_port();
    bus_.forget_reads();
    // The read is posted before the address changes. Its frame must start "01 03": a read
    // (function 03) sent to address 1.
    QTest::mouseClick(rows().r_button(row_of("STORE_CAPACITY")), Qt::LeftButton);  // asks 1, where nobody answers
    view_->com_widget()->address_box()->setValue(5);
    view_->com_widget()->change_device_addr();
    settle();

    ASSERT_FALSE(bus_.frames().empty());
    EXPECT_EQ(bus_.frames().front().substr(0, 5), "01 03") << "the read clicked first went to 1";
    EXPECT_EQ(verdict(), devices::KindVerdict::matches);
    const std::vector<std::uint16_t> settings = sim_.settings();
    for (int i = 0; i < rows().rows(); ++i)
        EXPECT_EQ(rows().rw_value(i), settings.at(static_cast<std::size_t>(rows().rw_register(i).address)))
            << rows().rw_register(i).name;
}

TEST_F(RiZE2AtFiveViewTest, AScanThatFindsAnotherKindSaysSoAndKeepsItsWritesOff) {
    open_port();
    grant_all();
    // A tick lands while the scan probes one address after another. It must not slip a job into
    // the scan: the device ends at 5, judged another kind, logged once.
    view_->com_widget()->on_click_scan();
    // The tick comes while the scan asks one address after another.
    view_->one_sec_tick();
    settle();
    ASSERT_EQ(device_->modbus_addr(), 5);
    EXPECT_EQ(verdict(), devices::KindVerdict::other_kind);
    EXPECT_EQ(log_text().count("Device at address 5 is not a Ze-DAD: it answers like a Ri-ZE 2.x"), 1)
        << log_text().toStdString();
    bus_.forget_reads();
    view_->refresh();
    settle();
    EXPECT_EQ(rows_read(), std::vector<std::string>{"SERIAL"}) << "only a look at the serial number";
    for (int i = 0; i < rows().rows(); ++i) EXPECT_FALSE(rows().w_button(i)->isEnabled());
}

// The Ze-DAD's window on a device whose bootloader runs.
class BootloaderViewTest : public ViewTest {
protected:
    // The same key is given to the simulator here and to the driver in SetUp.
    BootloaderViewTest() : ViewTest(configs::zedad_customer_config(), simulated("zedad", 0x2468)) {}
    void SetUp() override {
        ViewTest::SetUp();
        // A separate link on the simulator's port, opened before the window's own, puts the device
        // at address 1 into its bootloader. Each sleep the driver asks for is capped at 0.2 s to
        // keep SetUp short.
        trov_modbus::Modbus link(std::nullopt, 19200, 0.5);
        link.open(sim_.slave_path());
        devices::ZeDAD driver(&link, 1, 0x2468);
        driver.set_sleep(
            [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.2))); });
        driver.invoke_bootloader();
        ASSERT_TRUE(sim_.in_bootloader());
    }
};

TEST_F(BootloaderViewTest, SaidOnceValuesItLacksUnavailableAndSettingsNotWritable) {
    open_port();
    grant_all();
    view_->refresh();
    settle();
    view_->refresh();
    settle();

    // Two refreshes, but the bootloader message is logged once; values the bootloader lacks read
    // "unavailable".
    EXPECT_EQ(log_text().count("Device is in its bootloader: program its firmware"), 1) << log_text().toStdString();
    const gui::SupervisionPanel& supervision = view_->supervision();
    const int input = ro_row_of("INPUT_VOLTAGE");
    EXPECT_EQ(supervision.text(input), "unavailable");
    EXPECT_NE(supervision.field(input)->colour(), "greenyellow");
    EXPECT_TRUE(view_->bootloader());
    for (int i = 0; i < rows().rows(); ++i) EXPECT_FALSE(rows().w_button(i)->isEnabled());
}

TEST_F(BootloaderViewTest, SettingsAreReadOnlyOnceItsApplicationRuns) {
    bus_.forget_reads();
    open_port();
    view_->refresh();
    settle();
    // While the bootloader runs, no setting row is read and every row stays white.
    EXPECT_EQ(rows_read(), std::vector<std::string>{});
    for (int i = 0; i < rows().rows(); ++i) EXPECT_EQ(rows().field(i)->colour(), "white");

    // APP is sent through a job of program use. After the restart, one refresh reads every
    // setting.
    run_job(session::Use::program, [](session::JobContext& ctx) { ctx.device().execute_cmd("APP"); });
    QTest::qWait(60);  // past the simulated restart
    view_->refresh();
    settle();
    EXPECT_FALSE(view_->bootloader());
    const std::vector<std::uint16_t> settings = sim_.settings();
    for (int i = 0; i < rows().rows(); ++i)
        EXPECT_EQ(rows().rw_value(i), settings.at(static_cast<std::size_t>(rows().rw_register(i).address)))
            << rows().rw_register(i).name;
}

}  // namespace

namespace {

// Function codes of the frames the device received, from `first` on.
std::vector<std::string> functions_of(const std::vector<std::string>& frames, std::size_t first = 0) {
    // Characters 3 and 4 of a frame are its function code: "01 06 00 08 …" gives "06".
    std::vector<std::string> out;
    for (std::size_t i = first; i < frames.size(); ++i) out.push_back(frames[i].substr(3, 2));
    return out;
}

// One reply lost while the device is checked at the opening: the window
// says it cannot tell, and the first write asks again before anything goes.
class LostReplyAtOpeningTest : public ViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    LostReplyAtOpeningTest() : ViewTest(configs::zedad_customer_config(), lose_first(GetParam())) {}
    static sim::Options lose_first(const char* kind) {
        sim::Options o = simulated(kind);
        // The simulator drops its first reply, so the kind check at opening cannot decide and logs
        // a warning.
        o.faults = {{.kind = sim::FaultKind::silent, .count = 1}};
        return o;
    }
};

TEST_P(LostReplyAtOpeningTest, TheFirstWriteChecksAgainAndGoesOnlyToAZeDad) {
    open_port();
    EXPECT_TRUE(log_text().contains("WARNING : Cannot tell whether the device at address 1 is a Ze-DAD"))
        << log_text().toStdString();
    const int cap = row_of("STORE_CAPACITY");
    rows().spin_box(cap)->setValue(6600);
    bus_.forget_reads();
    // The write checks the kind again first. A Ze-DAD gets function 06 and the value; a Ri-ZE 2.x
    // gets no 06, an error line, and every W disabled.
    rows().on_click_W(cap);
    settle();
    const std::vector<std::string> sent = functions_of(bus_.frames());
    const bool written = std::find(sent.begin(), sent.end(), "06") != sent.end();
    if (std::string(GetParam()) == "zedad") {
        EXPECT_TRUE(written);
        EXPECT_EQ(sim_.settings()[8], 6600);
        EXPECT_EQ(rows().field(cap)->colour(), "greenyellow");
    } else {
        EXPECT_FALSE(written) << "a Ri-ZE 2.x is never written as a Ze-DAD";
        EXPECT_TRUE(log_text().contains("ERROR : Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x"))
            << log_text().toStdString();
        for (int i = 0; i < rows().rows(); ++i) EXPECT_FALSE(rows().w_button(i)->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LostReplyAtOpeningTest, ::testing::Values("zedad", "rize2"));

// A device swapped behind the open port (the adapter stays plugged in): the
// silence ends the verdict, the refresh checks the new device and says it,
// and nothing of this kind's is written into it.
TEST_F(ViewTest, ADeviceSwappedBehindTheOpenPortIsSaidOnceAndNeverWritten) {
    open_port();
    grant_all();
    view_->refresh();
    settle();
    // The silence ends the verdict. The device is swapped while silent, one refresh judges the new
    // one, and the second shows the message is not repeated.
    sim_.set_silent(true);
    view_->refresh();
    settle();
    sim_.replace_device("rize2");
    sim_.set_silent(false);
    view_->refresh();
    settle();
    view_->refresh();
    settle();
    EXPECT_EQ(verdict(), devices::KindVerdict::other_kind);
    EXPECT_EQ(log_text().count("Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x"), 1)
        << log_text().toStdString();
    for (int i = 0; i < rows().rows(); ++i) EXPECT_FALSE(rows().w_button(i)->isEnabled());
    for (QPushButton* b : view_->commands().buttons()) EXPECT_FALSE(b->isEnabled());
    bus_.forget_reads();
    // Even when called directly, CLEAR sends no coil write (function 05) to a device of another
    // kind.
    view_->commands().on_click_cmd("CLEAR");  // as if a button had stayed on
    settle();
    for (const std::string& f : bus_.frames()) EXPECT_NE(f.substr(3, 2), "05") << "nothing sent: " << f;
}

// What a click does while another action of the window is under way: it
// waits for it, and nothing of it lands inside it.
class ReentryTest : public ViewTest {
protected:
    // Each reentry test starts open, with all rights, its rows read and the trace cleared.
    void SetUp() override {
        ViewTest::SetUp();
        open_port();
        grant_all();
        view_->read_access();
        rows().on_click_read_all_rw();
        settle();
        bus_.forget_reads();
    }
    // The frames of the window's "W" of "R/W All registers", from its first write.
    std::vector<std::string> from_first_write() const {
        const std::vector<std::string> frames = bus_.frames();
        // Frames before the first write are skipped; the rest are returned as function codes.
        std::size_t first = 0;
        while (first < frames.size() && frames[first].substr(3, 2) != "06") ++first;
        return functions_of(frames, first);
    }
    int writable_rows() const {
        int n = 0;
        // Each enabled W button adds one, counting the rows the write-all can write.
        for (int i = 0; i < rows().rows(); ++i) n += rows().w_button(i)->isEnabled();
        return n;
    }
};

TEST_F(ReentryTest, CloseDuringAWriteAllTakesEffectOnceItIsOver) {
    const int writable = writable_rows();
    rows().on_click_write_all_rw();
    // Close is clicked while the write-all is queued. It waits: every writable row gets its 06,
    // the summary line names their count, and only then does the port close.
    view_->com_widget()->on_click_com_close();
    settle();
    EXPECT_EQ(from_first_write(), std::vector<std::string>(static_cast<std::size_t>(writable), "06"));
    EXPECT_FALSE(is_open());
    EXPECT_TRUE(log_text().contains(QString::number(writable) + " registers written")) << log_text().toStdString();
    EXPECT_FALSE(log_text().contains("ERROR")) << log_text().toStdString();
}

TEST_F(ReentryTest, AnAddressTypedDuringAWriteAllAimsTheRequestsAfterIt) {
    rows().on_click_write_all_rw();
    // The write-all started at address 1, and every one of its writes must go there ("01"). Only
    // afterwards does the device take address 2.
    view_->com_widget()->address_box()->setValue(2);
    view_->com_widget()->change_device_addr();
    settle();
    std::vector<std::string> writes;
    for (const std::string& f : bus_.frames())
        if (f.substr(3, 2) == "06") writes.push_back(f.substr(0, 2));
    EXPECT_EQ(writes, std::vector<std::string>(static_cast<std::size_t>(writable_rows()), "01"));
    EXPECT_EQ(device_->modbus_addr(), 2);
}

TEST_F(ReentryTest, ACommandClickedDuringAWriteAllGoesAfterItsLastWrite) {
    const int writable = writable_rows();
    rows().on_click_write_all_rw();
    // Both clicks queue behind the write-all, and the activity label counts them as 2 waiting. The
    // frames then read: the writes, CLEAR's 05, and the identification's 2B.
    view_->commands().on_click_cmd("CLEAR");
    view_->on_click_item("READ_BASIC_ID");
    // The window says what runs and that two wait for it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view_->activity_label()->text() == QString::fromUtf8("Write all registers\u2026 (2 waiting)"); },
        5000))
        << view_->activity_label()->text().toStdString();
    settle();
    EXPECT_EQ(view_->activity_label()->text(), "");
    std::vector<std::string> expected(static_cast<std::size_t>(writable), "06");
    expected.push_back("05");  // CLEAR
    expected.push_back("2B");  // the identification
    EXPECT_EQ(from_first_write(), expected);
}

// A file dialog is modal: while it is open the window's thread runs only
// the dialog. A job under way goes on meanwhile; nothing of it waits for
// the dialog to close.
TEST_F(ReentryTest, AModalDialogStallsNoExchange) {
    bool idle_while_open = false;
    // This chooser blocks the window's thread, as a modal dialog does, until the session is idle
    // or 10 s pass. A write needing that thread would keep the session busy and time out.
    view_->log_widget()->set_chooser([&](QWidget*) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (session().busy() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        idle_while_open = !session().busy();
        return QString();
    });
    rows().on_click_write_all_rw();
    view_->log_widget()->save_button()->click();  // "Save logs…": its dialog opens at once
    settle();
    EXPECT_TRUE(idle_while_open) << "the write waited for the dialog";
    EXPECT_FALSE(log_text().contains("No_response")) << log_text().toStdString();
    EXPECT_EQ(view_->link_errors().timeout, 0);
}

class ScanReentryTest : public ZeDadAtFiveViewTest {};

TEST_F(ScanReentryTest, DuringAScanTheRowsAndCommandsWaitForTheDeviceItFinds) {
    open_port();
    grant_all();
    view_->com_widget()->on_click_scan();
    // One event pass lets the scan's start disable the command and R buttons.
    QCoreApplication::processEvents();
    for (QPushButton* b : view_->commands().buttons()) EXPECT_FALSE(b->isEnabled()) << "held while the scan runs";
    EXPECT_FALSE(rows().r_button(0)->isEnabled());
    bus_.forget_reads();
    // Clicked anyway (a keyboard shortcut, a second window): after the scan, at 5.
    rows().on_click_R(row_of("STORE_CAPACITY"));
    settle();
    ASSERT_EQ(device_->modbus_addr(), 5);
    const std::vector<std::string> frames = bus_.frames();
    // Function 03 at address 8 for one word: a read of STORE_CAPACITY, whatever the address byte
    // in front.
    const std::string capacity_read = "03 00 08 00 01";
    std::vector<std::string> reads_of_capacity;
    for (const std::string& f : frames)
        if (f.substr(3, capacity_read.size()) == capacity_read) reads_of_capacity.push_back(f.substr(0, 2));
    ASSERT_FALSE(reads_of_capacity.empty());
    EXPECT_EQ(reads_of_capacity.back(), "05");
    // Every read of STORE_CAPACITY went to 05. The click waited for the scan's result, and no
    // probed address was read as the device.
    for (const std::string& address : reads_of_capacity) EXPECT_EQ(address, "05") << "a probed address was read";
    EXPECT_TRUE(rows().r_button(0)->isEnabled());
}

}  // namespace
