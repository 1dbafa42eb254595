// What the main window and the file choosers remember from one run to the
// next, in the test run's own settings store.
#include "view_fixture.h"

#include "gui/main_window/rs485_controls.h"
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// A second start of the window: the first one destroyed, a new one made.
void restart(std::unique_ptr<gui::View>& view, gui_test::SessionHarness& harness,
             const configs::Configuration& config) {
    view.reset();
    view = std::make_unique<gui::View>(*harness.bridge, config, gui::tool_openers(config), QSize(1366, 768));
    view->set_tick_period(3600 * 1000);
    harness.settle();
}

TEST_F(ViewTest, PortAddressAndLogLevelAreRememberedAcrossStarts) {
    open_port();
    gui::ComWidget* com = view_->com_widget();
    com->address_box()->setValue(7);
    com->change_device_addr();
    settle();
    QComboBox* levels = view_->log_widget()->level_list();
    levels->setCurrentText("WARNING");
    Q_EMIT levels->activated(levels->currentIndex());
    com->on_click_com_close();
    settle();

    // Started again without the simulator's port offered.
    gui::set_port_hints({});
    run_job(session::Use::read, [](session::JobContext& ctx) { ctx.set_address(1); });
    restart(view_, *harness_, config_);
    com = view_->com_widget();
    EXPECT_EQ(com->address_box()->value(), 7);
    EXPECT_EQ(device_->modbus_addr(), 7);
    EXPECT_EQ(view_->log_widget()->level_list()->currentText(), "WARNING");
    EXPECT_EQ(logging::logger().level(), logging::WARNING);
    const auto chosen_port = [com]() -> std::string {
        const int i = com->port_list()->currentIndex();
        return i >= 0 && i < static_cast<int>(com->ports().size()) ? com->ports()[i].name : "";
    };
    EXPECT_NE(chosen_port(), sim_.slave_path()) << "a port that is gone is not chosen";
    EXPECT_TRUE(log_text().isEmpty()) << "nor is it an error: " << log_text().toStdString();

    // Offered again (an adapter plugged back in): chosen.
    gui::set_port_hints({sim_.slave_path()});
    com->get_serial_list();
    EXPECT_EQ(chosen_port(), sim_.slave_path());
    logging::logger().set_level(logging::INFO);
}

// The direction control tried last comes back at the next start, even one
// the pty refused: it belongs to the adapter on the desk, not to one opening.
TEST_F(ViewTest, DirectionControlTriedLastIsChosenAtTheNextStart) {
    gui::Rs485Controls* rs485 = view_->com_widget()->rs485_controls();
    rs485->show_settings({trov_modbus::Rs485Mode::rts, 500, 200});
    choose_sim_port();
    view_->com_widget()->on_click_com_open();
    settle();
    ASSERT_FALSE(is_open());

    restart(view_, *harness_, config_);
    const trov_modbus::Rs485Settings shown = view_->com_widget()->rs485_controls()->settings();
    EXPECT_EQ(shown.mode, trov_modbus::Rs485Mode::rts);
    EXPECT_EQ(shown.delay_before_us, 500);
    EXPECT_EQ(shown.delay_after_us, 200);
}

// The folder a real dialog of `choosers` opens in; the dialog is cancelled.
QString folder_offered(const std::function<void()>& open) {
    QString seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = dialog->directory().absolutePath();
        poll.stop();
        dialog->reject();
    });
    poll.start();
    open();
    return seen;
}

TEST(FileChooserFolders, EachChooserOpensInItsOwnLastFolder) {
    QTemporaryDir firmware_folder, export_folder;
    QWidget boot, table;
    boot.setWindowTitle("Device's bootloader");
    table.setWindowTitle("Current table management");
    const QString firmware = gui::chooser_key(&boot, "Load a hex file");
    const QString table_export = gui::chooser_key(&table, "Save to a JSON file");
    const QString table_import = gui::chooser_key(&table, "Load a current table file");

    gui::remember_folder_of(firmware, firmware_folder.path() + "/Do-DOR-Izaz.hex");
    gui::remember_folder_of(table_export, export_folder.path());
    gui::remember_folder_of(firmware, "");  // a cancelled dialog changes nothing
    EXPECT_EQ(gui::last_folder(firmware), firmware_folder.path());
    EXPECT_EQ(gui::last_folder(table_export), export_folder.path());
    EXPECT_EQ(gui::last_folder(table_import), QDir::homePath()) << "never used";

    const gui::FileChoosers choosers = gui::FileChoosers::dialogs();
    EXPECT_EQ(folder_offered([&] { choosers.open_file(&boot, "Load a hex file", "Hex files (*.hex)"); }),
              firmware_folder.path());
    EXPECT_EQ(folder_offered([&] { choosers.open_file(&table, "Load a current table file", "Json files (*.json)"); }),
              QDir::homePath());

    export_folder.remove();
    EXPECT_EQ(gui::last_folder(table_export), QDir::homePath()) << "a folder that has gone is not offered";
}

}  // namespace
