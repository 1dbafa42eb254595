// The tool windows opened from the real main window, locking it while they
// work, against the simulated device.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/configurations.h"
#include "gui/tools/boot_widget_LED.h"
#include "gui/tools/access_view.h"
#include "gui/tools/current_widget.h"
#include "gui/tools/nvm_widget.h"
#include "gui/tools/settings_loader_widget_LED.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/log_widget.h"
#include "gui/widgets/led_widget.h"
#include "gui/widgets/value_field.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/view.h"
#include "gui/tools/tool_windows.h"
#include "procedures/commands.h"
#include "sim/hex_record.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using tools_test::ToolsTest;

class MainWindowToolsTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
        view = std::make_unique<gui::View>(link(), device(), configs::zedad_customer_config(),
                                           gui::tool_openers(configs::zedad_customer_config()));
        view->on_open_com();
    }
    void TearDown() override {
        view.reset();
        ToolsTest::TearDown();
    }

    // What the main window looked like each time a tool locked or unlocked it.
    gui::LockParent observed_lock() {
        return [this](bool state) {
            view->lock_ui(state);
            states.push_back({view->refresh_inhibited(), open_only_enabled()});
        };
    }
    bool open_only_enabled() const {
        const auto& list = view->open_only_widgets();
        return !list.empty() && std::all_of(list.begin(), list.end(), [](QWidget* w) { return w->isEnabled(); });
    }
    struct State {
        bool inhibit_refresh;
        bool controls_enabled;
        bool operator==(const State&) const = default;
    };
    const std::vector<State> locked_then_unlocked = {{true, false}, {false, true}};

    // The top-level window the last menu action opened, with its panel.
    template <typename Panel>
    Panel* opened(const QString& window_title) {
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isWindow() || w->windowTitle() != window_title) continue;
            EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "resizable: " << window_title.toStdString();
            return w->findChild<Panel*>();
        }
        ADD_FAILURE() << "no window " << window_title.toStdString();
        return nullptr;
    }

    // Opens the simulator's port through the main window's port panel, as a user does.
    void open_through_panel() {
        link().close();
        gui::set_port_hints({simulator().slave_path()});
        gui::ComWidget& com = *view->com_widget();
        com.get_serial_list();
        com.choose_port(simulator().slave_path());
        com.on_click_com_open();
        gui::set_port_hints({});
        ASSERT_TRUE(link().is_open());
    }
    // Pulls the device out once it has seen `requests` more requests.
    // Runs a tool's operation with the device unplugged after `requests`
    // more requests; the operation reports the loss, it never throws.
    void run_unplugged_after(std::uint64_t requests, const std::function<void()>& operation) {
        const std::uint64_t until = simulator().requests_seen() + requests;
        std::thread unplug([this, until] {
            while (simulator().requests_seen() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            simulator().stop();
        });
        EXPECT_NO_THROW(operation());
        unplug.join();
    }
    // The windows as a lost port leaves them: locked once and unlocked again,
    // the tool's `failure` logged with the port's loss, lamp red, panel closed,
    // no control that needs the port, one error naming the port.
    void expect_lost_port_state(const std::string& failure) {
        EXPECT_EQ(states, (std::vector<State>{{true, false}, {false, false}}));
        EXPECT_TRUE(log->has_containing(logging::ERROR, failure + ": lost port " + port_name));
        const gui::ComWidget& com = *view->com_widget();
        EXPECT_FALSE(link().is_open());
        EXPECT_EQ(com.port_led()->colour(), gui::LedWidget::Colour::red);
        EXPECT_EQ(com.open_button()->text(), "Open");
        for (QWidget* w : view->open_only_widgets()) EXPECT_FALSE(w->isEnabled());
        EXPECT_EQ(log->count(logging::ERROR,
                             "Serial port error: lost port " + port_name + " (device removed or disconnected)"),
                  1);
        EXPECT_FALSE(view->refresh_inhibited());
    }

    int row_of(const std::string& name) const {
        const gui::SettingRowsPanel& rows = view->setting_rows();
        for (int i = 0; i < rows.rows(); ++i)
            if (rows.rw_register(i).name == name) return i;
        ADD_FAILURE() << name << " not shown";
        return 0;
    }

    std::unique_ptr<gui::View> view;
    std::vector<State> states;
    std::string port_name;
};

TEST_F(MainWindowToolsTest, MenuItemsOpenTheToolWindows) {
    view->on_click_item("BOOTLOADER");
    auto* boot = opened<gui::boot_widget_LED::BootWidget>("Device's bootloader");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->title(), "Bootloader");
    EXPECT_EQ(boot->debug_frame(), nullptr);  // customer release

    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<gui::settings_loader_widget_LED::LoaderWidget>("Device's settings' Loader");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->title(), "Device's settings Loader");
    EXPECT_EQ(loader->options_frame(), nullptr);

    view->on_click_item("CURRENT_TABLE");
    auto* editor = opened<gui::CurrentWidget>("Current table management");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Current table management");
    EXPECT_EQ(QApplication::font().pointSize(), 8);
}

TEST_F(MainWindowToolsTest, WriteAllLocksTheMainWindowUntilDone) {
    copy_signed_examples(temp_dir / "config");
    gui::settings_loader_widget_LED::LoaderWidget loader(nullptr, device(), "Device's settings Loader", "customer",
                                                         observed_lock(), choosers());
    chosen = {QString::fromStdString((temp_dir / "config").string())};
    loader.open_directory();
    loader.onclick_write_all();
    EXPECT_EQ(states, locked_then_unlocked);
    EXPECT_TRUE(log->has(logging::INFO, "Write current table: Succedded"));
    EXPECT_FALSE(simulator().unlocked());
}

TEST_F(MainWindowToolsTest, FailedProgrammingUnlocksBothWindows) {
    const auto file = write_file("Do-DOR-Izaz.hex", "");
    {
        std::ofstream out(file);
        for (const std::string& line : sim::make_firmware_hex(1024)) out << line << "\n";
    }
    gui::boot_widget_LED::BootWidget boot(nullptr, device(), "Bootloader", "customer", observed_lock(), choosers());
    chosen = {QString::fromStdString(file.string())};
    boot.bt_load_file();
    // The device stops answering once it is in its bootloader.
    simulator().inject({.kind = sim::FaultKind::silent, .count = 4, .probability = 0.0});
    simulator().inject({.kind = sim::FaultKind::silent, .count = 0});
    boot.bt_program();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Programming operation failed: "));
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Failed to restart application: "));
    EXPECT_EQ(states, locked_then_unlocked);
    EXPECT_TRUE(boot.program_button()->isEnabled());
}

// The driver mutes the link's event lines while it enters the bootloader;
// every programming run ends by showing them again.
TEST_F(MainWindowToolsTest, AfterAProgrammingRunTheLogPanelShowsLinkEventsAgain) {
    const auto file = write_file("Do-DOR-Izaz.hex", "");
    {
        std::ofstream out(file);
        for (const std::string& line : sim::make_firmware_hex(512)) out << line << "\n";
    }
    gui::boot_widget_LED::BootWidget boot(nullptr, device(), "Bootloader", "customer", observed_lock(), choosers());
    chosen = {QString::fromStdString(file.string())};
    boot.bt_load_file();
    boot.bt_program();
    ASSERT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));

    simulator().set_silent(true);
    view->setting_rows().on_click_R(0);
    EXPECT_TRUE(view->log_widget()->text_area()->toPlainText().contains("ERROR : Event: No_response"));
}

TEST_F(MainWindowToolsTest, DeviceGoneInAQuickRunUnlocksBothWindowsAndTheLinkOpensAtItsRate) {
    open_through_panel();
    port_name = simulator().slave_path();
    const auto file = write_file("Do-DOR-Izaz.hex", "");
    {
        std::ofstream out(file);
        for (const std::string& line : sim::make_firmware_hex(2000, 0x4000, 5)) out << line << "\n";
    }
    gui::boot_widget_LED::BootWidget boot(nullptr, device(), "Bootloader", "customer", observed_lock(), choosers());
    chosen = {QString::fromStdString(file.string())};
    boot.bt_load_file();
    boot.quick_box()->setChecked(true);
    run_unplugged_after(60, [&] { boot.bt_program(); });

    expect_lost_port_state("Programming operation failed");
    EXPECT_FALSE(log->has_containing(logging::ERROR, "Failed to restart application"));
    EXPECT_TRUE(boot.program_button()->isEnabled());
    EXPECT_EQ(link().baudrate(), 19200);

    // Plugged in again: the port opens at the configured rate, whatever speed
    // the interrupted run had switched to.
    simulator().start();
    open_through_panel();
    EXPECT_EQ(link().baudrate(), 19200);
}

TEST_F(MainWindowToolsTest, DeviceGoneDuringWriteAllUnlocksBothWindowsWithOneError) {
    open_through_panel();
    port_name = simulator().slave_path();
    copy_signed_examples(temp_dir / "config");
    gui::settings_loader_widget_LED::LoaderWidget loader(nullptr, device(), "Device's settings Loader", "customer",
                                                         observed_lock(), choosers());
    chosen = {QString::fromStdString((temp_dir / "config").string())};
    loader.open_directory();
    run_unplugged_after(8, [&] { loader.onclick_write_all(); });

    // The failure names the step it stopped in: the settings' writes.
    expect_lost_port_state("Write all operation failed: settings");
}

// A lost port takes the tool windows' writes away with the main window's;
// opened again, each control is as its window left it.
TEST_F(MainWindowToolsTest, ToolWindowsFollowThePort) {
    open_through_panel();
    copy_signed_examples(temp_dir / "config");
    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<gui::settings_loader_widget_LED::LoaderWidget>("Device's settings' Loader");
    view->on_click_item("BOOTLOADER");
    auto* boot = opened<gui::boot_widget_LED::BootWidget>("Device's bootloader");
    ASSERT_TRUE(loader && boot);
    loader->open_directory(QString::fromStdString((temp_dir / "config").string()));
    ASSERT_TRUE(loader->dir_button()->isEnabled());
    ASSERT_FALSE(boot->program_button()->isEnabled()) << "no firmware file yet";

    simulator().stop();
    view->refresh();
    ASSERT_FALSE(link().is_open());
    EXPECT_FALSE(loader->dir_button()->isEnabled());
    EXPECT_FALSE(loader->write_button(gui::settings_loader_widget_LED::LoaderWidget::settings_row)->isEnabled());

    simulator().start();
    open_through_panel();
    EXPECT_TRUE(loader->dir_button()->isEnabled());
    EXPECT_FALSE(boot->program_button()->isEnabled());
}

TEST_F(MainWindowToolsTest, WriteOnAClosedPortSaysSoAtOnceAndLeavesTheMainWindowClosed) {
    copy_signed_examples(temp_dir / "config");
    gui::settings_loader_widget_LED::LoaderWidget loader(nullptr, device(), "Device's settings Loader", "customer",
                                                         observed_lock(), choosers());
    chosen = {QString::fromStdString((temp_dir / "config").string())};
    loader.open_directory();
    link().close();
    view->on_close_com();

    EXPECT_NO_THROW(loader.onclick_write_all());
    EXPECT_EQ(states, (std::vector<State>{{true, false}, {false, false}}));
    EXPECT_TRUE(log->has(logging::ERROR, "Write all operation failed: Attempting to use a port that is not open"))
        << "unlocking a closed port is not worth 20 s of attempts";
    EXPECT_FALSE(log->has_containing(logging::ERROR, "Failed to Unlock"));
}

// What a tool writes into the device shows in the main window without a
// click; a change typed there and not yet written is kept.
TEST_F(MainWindowToolsTest, AfterALoadersWriteAllTheMainWindowShowsTheSettingsWritten) {
    copy_signed_examples(temp_dir / "config");
    gui::SettingRowsPanel& rows = view->setting_rows();
    const int cap = row_of("STORE_CAPACITY"), delay = row_of("FLASH_DELAY");
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("STORE_CAPACITY")), 3300);
    rows.on_click_R(cap);
    ASSERT_EQ(rows.text(cap), "3300µF");
    rows.spin_box(delay)->setValue(77);

    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<gui::settings_loader_widget_LED::LoaderWidget>("Device's settings' Loader");
    ASSERT_NE(loader, nullptr);
    loader->open_directory(QString::fromStdString((temp_dir / "config").string()));
    loader->onclick_write_all();

    ASSERT_TRUE(log->has(logging::INFO, "Write current table: Succedded"));
    EXPECT_EQ(rows.text(cap), "6600µF") << "as the example file has it";
    const std::vector<std::uint16_t> settings = simulator().settings();
    for (int i = 0; i < rows.rows(); ++i) {
        if (i == delay) continue;
        SCOPED_TRACE(rows.rw_register(i).name);
        EXPECT_EQ(rows.rw_value(i), settings.at(static_cast<std::size_t>(rows.rw_register(i).address)));
        EXPECT_NE(rows.field(i)->colour(), "white");
    }
    EXPECT_EQ(rows.rw_value(delay), 77);
    EXPECT_EQ(rows.field(delay)->colour(), "yellow");
}

TEST_F(MainWindowToolsTest, AfterATableIsWrittenTheMainWindowReadsItsSettingsAgain) {
    gui::SettingRowsPanel& rows = view->setting_rows();
    const int cap = row_of("STORE_CAPACITY");
    view->on_click_item("CURRENT_TABLE");
    auto* editor = opened<gui::CurrentWidget>("Current table management");
    ASSERT_NE(editor, nullptr);
    editor->on_click_read();
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("STORE_CAPACITY")), 9900);
    editor->on_click_write();
    EXPECT_EQ(rows.text(cap), "9900µF");
}

// The device loader writes the settings, then programs firmware, all while
// it holds the window: the settings are read at the next good refresh.
TEST_F(MainWindowToolsTest, SettingsWrittenWhileAToolHoldsTheWindowAreReadAtTheNextRefresh) {
    gui::SettingRowsPanel& rows = view->setting_rows();
    const int cap = row_of("STORE_CAPACITY");
    const std::string before = rows.text(cap);
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("STORE_CAPACITY")), 9900);
    view->lock_ui(true);
    view->on_device_written();
    EXPECT_EQ(rows.text(cap), before);
    view->lock_ui(false);
    EXPECT_EQ(rows.text(cap), before);
    view->refresh();
    EXPECT_EQ(rows.text(cap), "9900µF");
}

// Every button of every configuration's menus leads somewhere: a tool
// window the build carries, or a diagnostic service of the main window.
TEST(ToolOpeners, EveryConfiguredActionHasItsTool) {
    for (const configs::Configuration* c : configs::all_configurations()) {
        const gui::ToolOpeners openers = gui::tool_openers(*c);
        for (const auto* list : {&c->top_menu_list, &c->diag_cmd_list})
            for (const auto& entry : *list)
                EXPECT_TRUE(openers.contains(entry.name) || procedures::is_diagnostic_service(entry.name))
                    << c->module << ": " << entry.name;
    }
}

class FactoryToolsTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
        view = std::make_unique<gui::View>(link(), device(), configs::zedad_factory_config(),
                                           gui::tool_openers(configs::zedad_factory_config()));
        view->on_open_com();
    }
    void TearDown() override {
        view.reset();
        ToolsTest::TearDown();
    }
    QWidget* window(const QString& title) const {
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->isWindow() && w->windowTitle() == title) return w;
        return nullptr;
    }
    std::unique_ptr<gui::View> view;
};

TEST_F(FactoryToolsTest, TheFactoryMenuOpensTheViewerAndTheAccessEditor) {
    view->on_click_item("NVM_VIEW");
    QWidget* nvm = window("View Non-volatile programme memory areas that contains counters' backup");
    ASSERT_NE(nvm, nullptr);
    EXPECT_EQ(nvm->minimumSize(), nvm->maximumSize());
    // 33 columns of 8 digits are wider than a small screen: they scroll sideways.
    EXPECT_LE(nvm->minimumWidth(), nvm->screen()->availableGeometry().width());
    auto* viewer = nvm->findChild<gui::NvmWidget*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->title(), "NVPM view");
    // The viewer holds the main window's refresh off while it reads.
    viewer->on_click_read();
    EXPECT_FALSE(view->refresh_inhibited());
    EXPECT_TRUE(std::all_of(view->open_only_widgets().begin(), view->open_only_widgets().end(),
                            [](QWidget* w) { return w->isEnabled(); }));

    view->on_click_item("ACCESS");
    auto* access = qobject_cast<gui::AccessView*>(window("Access' rights management"));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->minimumSize(), access->maximumSize());
    EXPECT_EQ(access->rights().bitmap(), simulator().access_bitmap()) << "read as it opens";
    EXPECT_EQ(QApplication::font().pointSize(), 8);
}

}  // namespace
