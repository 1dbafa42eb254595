#include "view_fixture.h"

#include "core/errors.h"
#include "gui/application.h"
#include "gui/led_widget.h"
#include "gui/value_field.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <sstream>

namespace {

using gui::LedWidget;

TEST_F(ViewTest, StartsWithOnlyTheSupervisionReadEnabled) {
    EXPECT_EQ(view_->windowTitle(), "Ze-DAD Service software v2.0");
    EXPECT_FALSE(view_->scrolled);
    EXPECT_EQ(view_->force_unlock_var, nullptr);
    EXPECT_EQ(view_->diag_read_button, nullptr);
    EXPECT_TRUE(view_->hacks_buttons.empty());
    ASSERT_EQ(view_->rw_list.size(), 34u);
    ASSERT_EQ(view_->menu_widgets.size(), 2u);
    EXPECT_EQ(view_->menu_widgets[1]->text(), "Settings' Loader");
    EXPECT_EQ(view_->cmd_list, (std::vector<std::string>{"RESET", "INIT_DONE", "CLEAR", "FLASH", "SAVE_SETTINGS"}));
    for (QWidget* w : view_->disable_on_closed_com_widget_list)
        EXPECT_EQ(w->isEnabled(), w == view_->ro_read_button) << w->metaObject()->className();
    for (QSpinBox* s : view_->rw_spinboxes) EXPECT_FALSE(s->isEnabled());
    EXPECT_EQ(view_->rw_spinboxes[0]->value(), -1);
    EXPECT_EQ(view_->rw_fields[0]->colour(), "white");
}

TEST_F(ViewTest, FlagRegistersShowOnlyTheirGroupsFlagsInBitOrder) {
    const int status = ro_row_of("STATUS");
    std::vector<std::string> labels;
    for (const auto& bit : view_->ro_list[status]->bitfield) labels.push_back(bit.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Initialized", "Ready", "Com error", "Error", "Failure",
                                                "ALT Trigger", "Bootloader", "Factory access"}));
    EXPECT_EQ(view_->ro_led[status].size(), 8u);
    EXPECT_EQ(view_->ro_field[status], nullptr);
    EXPECT_EQ(view_->ro_led[ro_row_of("COM_ERRORS")].size(), 6u);
}

TEST_F(ViewTest, TickDoesNothingWhileClosedLockedOrNotAutoRefreshing) {
    view_->refresh();
    EXPECT_EQ(sim_.requests_seen(), 0u);
    open_port();
    view_->lock_ui(true);
    view_->refresh();
    view_->autorefresh_var->setChecked(false);
    view_->refresh();
    EXPECT_EQ(sim_.requests_seen(), 0u);
    view_->autorefresh_var->click();  // back on, and unlocks
    EXPECT_FALSE(view_->inhibit_refresh);
    view_->refresh();
    EXPECT_EQ(sim_.requests_seen(), 2u);  // supervision block, then access bitmap
}

TEST_F(ViewTest, OpeningEnablesOpenOnlyControlsAndTheTickRefreshes) {
    sim_.set_holding_register(269, 60);  // TEMPERATURE just above its range
    view_->set_tick_period(20);
    open_port();
    for (QWidget* w : view_->disable_on_closed_com_widget_list) EXPECT_TRUE(w->isEnabled());
    const int temp = ro_row_of("TEMPERATURE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->ro_ctrl_str[temp].empty(); }, 3000));
    EXPECT_EQ(view_->ro_ctrl_str[temp], "60°C");
    EXPECT_EQ(view_->ro_field[temp]->colour(), "darkorange");
    EXPECT_EQ(view_->ro_field[ro_row_of("INPUT_VOLTAGE")]->colour(), "greenyellow");

    sim_.set_holding_register(269, 59);
    sim_.set_holding_register(256, 0x0006);  // Initialized, Ready
    view_->read_all_ro();
    EXPECT_EQ(view_->ro_field[temp]->colour(), "greenyellow");
    const auto& leds = view_->ro_led[ro_row_of("STATUS")];
    EXPECT_TRUE(leds[0]->is_on());
    EXPECT_EQ(leds[0]->colour(), LedWidget::Colour::green);
    EXPECT_FALSE(leds[2]->is_on());  // Com error
    EXPECT_EQ(leds[2]->colour(), LedWidget::Colour::yellow);

    view_->com_widget->on_click_com_close();
    for (QWidget* w : view_->disable_on_closed_com_widget_list) EXPECT_FALSE(w->isEnabled());
}

TEST_F(ViewTest, AccessBitsDriveWriteControlsAndCommandButtons) {
    open_port();
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    sim_.set_holding_register(512, 0x0001);      // SERIAL, address 0
    sim_.set_holding_register(512 + 8, 1 << 3);  // coil 3: CLEAR
    view_->read_access();
    const int serial = row_of("SERIAL"), date = row_of("DATE_CODE");
    EXPECT_TRUE(view_->rw_spinboxes[serial]->isEnabled());
    EXPECT_TRUE(view_->rw_w_buttons[serial]->isEnabled());
    EXPECT_FALSE(view_->rw_spinboxes[date]->isEnabled());
    EXPECT_FALSE(view_->rw_w_buttons[date]->isEnabled());
    EXPECT_TRUE(view_->rw_r_buttons[date]->isEnabled());  // reading is never restricted
    for (std::size_t b = 0; b < view_->cmd_buttons.size(); ++b)
        EXPECT_EQ(view_->cmd_buttons[b]->isEnabled(), view_->cmd_list[b] == "CLEAR") << view_->cmd_list[b];
}

TEST_F(ViewTest, FactoryAccessEnablesEverythingWithoutReadingTheBitmap) {
    open_port();
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    sim_.set_holding_register(256, 0x8000);  // Factory access
    view_->refresh();
    EXPECT_TRUE(view_->factory_access);
    const auto before = sim_.requests_seen();
    view_->refresh();
    EXPECT_EQ(sim_.requests_seen() - before, 1u);
    for (QPushButton* w : view_->rw_w_buttons) EXPECT_TRUE(w->isEnabled());
    for (QPushButton* c : view_->cmd_buttons) EXPECT_TRUE(c->isEnabled());
}

TEST_F(ViewTest, ReadAndWriteOneRow) {
    open_port();
    grant_all();
    view_->read_access();
    const int cap = row_of("STORE_CAPACITY");
    sim_.set_holding_register(8, 4700);
    QTest::mouseClick(view_->rw_r_buttons[cap], Qt::LeftButton);
    EXPECT_EQ(view_->rw_ctrl_value[cap], 4700);
    EXPECT_EQ(view_->rw_ctrl_str[cap], "4700µF");
    EXPECT_EQ(view_->rw_fields[cap]->colour(), "darkorange");

    view_->rw_spinboxes[cap]->stepBy(1);
    EXPECT_EQ(view_->rw_fields[cap]->colour(), "yellow");
    view_->rw_spinboxes[cap]->setValue(6600);
    QTest::mouseClick(view_->rw_w_buttons[cap], Qt::LeftButton);
    EXPECT_EQ(sim_.settings()[8], 6600);
    EXPECT_EQ(view_->rw_fields[cap]->colour(), "greenyellow");
    EXPECT_EQ(view_->rw_fields[cap]->text(), QString::fromUtf8("6600µF"));
}

TEST_F(ViewTest, WritingARowNeverReadIsRefusedWithAClearError) {
    open_port();
    grant_all();
    view_->read_access();
    const int serial = row_of("SERIAL");
    const auto before = sim_.settings()[0];
    view_->on_click_W(serial);
    EXPECT_EQ(sim_.settings()[0], before);
    EXPECT_EQ(view_->rw_fields[serial]->colour(), "red");
    EXPECT_TRUE(log_text().contains("Modbus write registers fail: ")) << log_text().toStdString();
}

TEST_F(ViewTest, ReadAllThenWriteAllStopsAtTheFirstFailure) {
    open_port();
    grant_all();
    view_->read_access();
    view_->on_click_read_all_rw();
    for (auto* f : view_->rw_fields) EXPECT_NE(f->colour(), "red");
    for (std::size_t i = 0; i < 4; ++i) view_->rw_spinboxes[i]->setValue(static_cast<int>(100 + i));
    const auto fourth_before = sim_.settings()[3];

    // Two requests pass, the third gets no reply.
    sim_.inject({.kind = sim::FaultKind::late, .count = 2, .delay = std::chrono::milliseconds(0)});
    sim_.inject({.kind = sim::FaultKind::silent, .count = 1});
    view_->on_click_write_all_rw();
    const auto settings = sim_.settings();
    EXPECT_EQ(settings[0], 100);
    EXPECT_EQ(settings[1], 101);
    EXPECT_EQ(settings[3], fourth_before);
    for (auto* f : view_->rw_fields) EXPECT_EQ(f->colour(), "red");
    EXPECT_EQ(log_text().count("Modbus write registers failed: "), 1);
}

TEST_F(ViewTest, CommandButtonReportsSuccessAndFailure) {
    open_port();
    grant_all();
    view_->read_access();
    const auto clear = std::find(view_->cmd_list.begin(), view_->cmd_list.end(), "CLEAR") - view_->cmd_list.begin();
    QTest::mouseClick(view_->cmd_buttons[clear], Qt::LeftButton);
    EXPECT_TRUE(log_text().contains("INFO : CLEAR command: Acknoleged"));
    sim_.set_silent(true);
    view_->on_click_cmd("CLEAR");
    EXPECT_TRUE(log_text().contains("ERROR : CLEAR command: Failed: Failed to execute CLEAR command"));
}

TEST_F(ViewTest, LinkErrorsAreCountedAndLogged) {
    open_port();
    sim_.set_silent(true);
    view_->on_click_R(0);
    EXPECT_EQ(view_->timeout_error_count, 1);
    EXPECT_TRUE(log_text().contains("ERROR : Event: No_response"));
    EXPECT_TRUE(log_text().contains("ERROR : Received: None"));
    EXPECT_TRUE(log_text().contains("Modbus read registers fail: "));
    EXPECT_EQ(view_->rw_fields[0]->colour(), "red");

    sim_.set_silent(false);
    sim_.inject({.kind = sim::FaultKind::bad_crc});
    view_->on_click_R(0);
    EXPECT_EQ(view_->crc_error_count, 1);
    sim_.inject({.kind = sim::FaultKind::truncated});
    view_->on_click_R(0);
    EXPECT_EQ(view_->frame_error_count, 1);
    EXPECT_FALSE(log_text().contains("Frame_OK"));  // good replies stay on the console
}

TEST_F(ViewTest, ItemsWithoutActionSayWhichOne) {
    view_->on_click_item("NVM_VIEW");
    EXPECT_TRUE(log_text().contains("ERROR : No action linked to commandNVM_VIEW"));
}

TEST_F(ViewTest, MenuButtonsOpenTheirToolWindows) {
    open_port();
    QTest::mouseClick(view_->menu_widgets[0], Qt::LeftButton);
    const auto windows = view_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const bool opened = std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
        return w->isWindow() && w->windowTitle() == "Device's bootloader";
    });
    EXPECT_TRUE(opened);
}

TEST_F(ViewTest, DiagnosticsActionsLogTheirResultAsARecord) {
    open_port();
    view_->on_click_item("READ_BASIC_ID");
    EXPECT_TRUE(log_text().contains("INFO : {'VendorName': 'TROVIK'")) << log_text().toStdString();
    view_->on_click_item("RESTART_COM");
    EXPECT_TRUE(log_text().contains("INFO : None"));
}

TEST_F(ViewTest, ScanFindsTheDeviceAtItsAddress) {
    open_port();
    view_->com_widget->address_box()->setValue(0);
    sim_.set_silent(false);
    view_->com_widget->on_click_scan();
    EXPECT_EQ(view_->com_widget->address_box()->value(), sim_.address());
    EXPECT_EQ(device_->modbus_addr(), sim_.address());
    EXPECT_TRUE(log_text().contains("found at modbus address " + QString::number(sim_.address())))
        << log_text().toStdString();
    EXPECT_EQ(view_->com_widget->scan_button()->text(), "Scan");
}

class FactoryViewTest : public ViewTest {
protected:
    FactoryViewTest() : ViewTest(configs::zedad_factory_config()) {}
};

TEST_F(FactoryViewTest, ShowsFactoryControlsAndScrollsOnASmallScreen) {
    EXPECT_TRUE(view_->scrolled);
    ASSERT_NE(view_->force_unlock_var, nullptr);
    EXPECT_TRUE(view_->force_unlock_var->isEnabled());
    EXPECT_FALSE(view_->hacks_buttons.empty());
    open_port();
    for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0);
    view_->read_access();
    EXPECT_FALSE(view_->rw_w_buttons[0]->isEnabled());
    view_->force_unlock_var->click();
    for (QPushButton* w : view_->rw_w_buttons) EXPECT_TRUE(w->isEnabled());
    for (QPushButton* b : view_->menu_widgets) EXPECT_TRUE(b->isEnabled());
}

TEST_F(FactoryViewTest, HackButtonsCountTheFaultsTheyProvoke) {
    open_port();
    // The device ignores a request with a bad CRC. The link's error escapes
    // the button's handler: an unhandled error on the console, and the
    // program goes on.
    std::ostringstream console;
    gui::Application::set_console(&console);
    ASSERT_EQ(view_->hacks_buttons[1]->text(), "Corrupted CRC");
    QTest::mouseClick(view_->hacks_buttons[1], Qt::LeftButton);
    gui::Application::set_console(nullptr);
    EXPECT_NE(console.str().find("Unhandled error: NoResponseError: "), std::string::npos) << console.str();
    EXPECT_EQ(view_->timeout_error_count, 1);
    view_->on_click_hack(std::nullopt);
    EXPECT_EQ(view_->timeout_error_count, 1);
    view_->read_all_diag();
    EXPECT_EQ(view_->diag_field[0]->colour(), "greenyellow");
}

TEST(ViewConstruction, ARegisterMissingFromTheMapStopsIt) {
    configs::Configuration config = configs::zedad_customer_config();
    config.setting_reg_list.push_back("NO_SUCH_REG");
    trov_modbus::Modbus link(std::nullopt, 19200, 0.1);
    auto device = configs::create_device(config, &link);
    try {
        gui::View view(link, *device, config, 1080);
        ADD_FAILURE() << "built a window for an unknown register";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Register NO_SUCH_REG does not exist in device reg list");
    }
}

}  // namespace
