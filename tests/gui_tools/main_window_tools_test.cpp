// The tool windows opened from the real main window against the simulated
// device: the main window waits while a tool's job runs or waits, hears what
// the tools wrote, and no job of one window starts inside another's.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/configurations.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/log_widget.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/view.h"
#include "gui/session/gui_thread.h"
#include "gui/tools/access_view.h"
#include "gui/tools/boot_widget_LED.h"
#include "gui/tools/current_widget.h"
#include "gui/tools/nvm_widget.h"
#include "gui/tools/settings_loader_widget_LED.h"
#include "gui/tools/tool_windows.h"
#include "gui/widgets/led_widget.h"
#include "gui/widgets/value_field.h"
#include "procedures/commands.h"
#include "sim/hex_record.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace {

using gui::settings_loader_widget_LED::LoaderWidget;
using tools_test::address_in;
using tools_test::function_of;
using tools_test::ToolsTest;

class MainWindowToolsTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
        view = open_view(configs::zedad_customer_config());
    }
    void TearDown() override {
        view.reset();
        ToolsTest::TearDown();
    }

    bool open_only_enabled() const {
        const auto& list = view->open_only_widgets();
        return !list.empty() && std::all_of(list.begin(), list.end(), [](QWidget* w) { return w->isEnabled(); });
    }
    bool open_only_disabled() const {
        const auto& list = view->open_only_widgets();
        return !list.empty() && std::none_of(list.begin(), list.end(), [](QWidget* w) { return w->isEnabled(); });
    }
    // Right after a tool posted its job: the main window waits for it, from
    // the click on, not from the job's start.
    void expect_main_window_held() {
        EXPECT_TRUE(view->refresh_inhibited());
        EXPECT_TRUE(open_only_disabled());
    }
    // After settle(): the tool's job held the windows from its first line to
    // its last, and the main window is itself again.
    void expect_main_window_given_back() {
        EXPECT_TRUE(held_while_running());
        EXPECT_FALSE(view->refresh_inhibited());
        EXPECT_TRUE(open_only_enabled());
    }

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

    std::filesystem::path firmware_file(int records, std::uint32_t base = 0x8000, int seed = 1) {
        const auto file = write_file("Do-DOR-Izaz.hex", "");
        std::ofstream out(file);
        for (const std::string& line : sim::make_firmware_hex(records, base, seed)) out << line << "\n";
        return file;
    }
    // The examples, signed, in a folder of their own.
    QString example_folder() {
        copy_signed_examples(temp_dir / "config");
        return QString::fromStdString((temp_dir / "config").string());
    }

    // Runs a tool's operation with the device unplugged after `requests`
    // more requests; the operation reports the loss, nothing escapes it.
    void run_unplugged_after(std::uint64_t requests, const std::function<void()>& operation) {
        const std::uint64_t until = simulator().requests_seen() + requests;
        std::thread unplug([this, until] {
            while (simulator().requests_seen() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            simulator().stop();
        });
        operation();
        expect_main_window_held();
        settle();
        unplug.join();
    }
    // The windows as a lost port leaves them: held and given back, the
    // tool's `failure` logged with the port's loss, lamp red, panel closed,
    // no control that needs the port, one error naming the port.
    void expect_lost_port_state(const std::string& failure) {
        EXPECT_TRUE(held_while_running());
        EXPECT_TRUE(log->has_containing(logging::ERROR, failure + ": lost port " + port_name));
        const gui::ComWidget& com = *view->com_widget();
        EXPECT_FALSE(state().open);
        EXPECT_TRUE(state().port_lost);
        EXPECT_EQ(com.port_led()->colour(), gui::LedWidget::Colour::red);
        EXPECT_EQ(com.open_button()->text(), "Open");
        EXPECT_TRUE(open_only_disabled());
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
    std::string port_name;
};

TEST_F(MainWindowToolsTest, MenuItemsOpenTheToolWindows) {
    view->on_click_item("BOOTLOADER");
    auto* boot = opened<gui::boot_widget_LED::BootWidget>("Device's bootloader");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->title(), "Bootloader");
    EXPECT_EQ(boot->debug_frame(), nullptr);  // customer release

    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<LoaderWidget>("Device's settings' Loader");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->title(), "Device's settings Loader");
    EXPECT_EQ(loader->options_frame(), nullptr);

    view->on_click_item("CURRENT_TABLE");
    auto* editor = opened<gui::CurrentWidget>("Current table management");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Current table management");
    EXPECT_EQ(QApplication::font().pointSize(), 8);
}

TEST_F(MainWindowToolsTest, WriteAllHoldsTheMainWindowUntilDone) {
    LoaderWidget loader(nullptr, bridge(), "Device's settings Loader", "customer", choosers());
    loader.open_directory(example_folder());
    loader.onclick_write_all();
    expect_main_window_held();
    settle();
    expect_main_window_given_back();
    EXPECT_TRUE(log->has(logging::INFO, "Write current table: Succedded"));
    EXPECT_FALSE(simulator().unlocked());
}

TEST_F(MainWindowToolsTest, FailedProgrammingGivesBothWindowsBack) {
    gui::boot_widget_LED::BootWidget boot(nullptr, bridge(), "Bootloader", "customer", choosers());
    chosen = {QString::fromStdString(firmware_file(1024).string())};
    boot.bt_load_file();
    // The device stops answering once it is in its bootloader.
    simulator().inject({.kind = sim::FaultKind::silent, .count = 4, .probability = 0.0});
    simulator().inject({.kind = sim::FaultKind::silent, .count = 0});
    boot.bt_program();
    expect_main_window_held();
    settle();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Programming operation failed: "));
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Failed to restart application: "));
    expect_main_window_given_back();
    EXPECT_TRUE(boot.program_button()->isEnabled());
}

// The driver mutes the link's event lines while it enters the bootloader;
// every programming run ends by showing them again.
TEST_F(MainWindowToolsTest, AfterAProgrammingRunTheLogPanelShowsLinkEventsAgain) {
    gui::boot_widget_LED::BootWidget boot(nullptr, bridge(), "Bootloader", "customer", choosers());
    chosen = {QString::fromStdString(firmware_file(512).string())};
    boot.bt_load_file();
    boot.bt_program();
    settle();
    ASSERT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));

    simulator().set_silent(true);
    view->setting_rows().on_click_R(0);
    settle();
    EXPECT_TRUE(view->log_widget()->text_area()->toPlainText().contains("ERROR : Event: No_response"));
}

TEST_F(MainWindowToolsTest, DeviceGoneInAQuickRunGivesBothWindowsBackAndTheLinkOpensAtItsRate) {
    port_name = simulator().slave_path();
    gui::boot_widget_LED::BootWidget boot(nullptr, bridge(), "Bootloader", "customer", choosers());
    chosen = {QString::fromStdString(firmware_file(2000, 0x4000, 5).string())};
    boot.bt_load_file();
    boot.quick_box()->setChecked(true);
    run_unplugged_after(60, [&] { boot.bt_program(); });

    expect_lost_port_state("Programming operation failed");
    EXPECT_FALSE(log->has_containing(logging::ERROR, "Failed to restart application"));
    EXPECT_TRUE(boot.program_button()->isEnabled());
    EXPECT_EQ(link_rate(), 19200);

    // Plugged in again: the port opens at the configured rate, whatever speed
    // the interrupted run had switched to.
    simulator().start();
    open_through_panel(*view);
    EXPECT_EQ(link_rate(), 19200);
}

TEST_F(MainWindowToolsTest, DeviceGoneDuringWriteAllGivesBothWindowsBackWithOneError) {
    port_name = simulator().slave_path();
    LoaderWidget loader(nullptr, bridge(), "Device's settings Loader", "customer", choosers());
    loader.open_directory(example_folder());
    run_unplugged_after(8, [&] { loader.onclick_write_all(); });

    // The failure names the step it stopped in: the settings' writes.
    expect_lost_port_state("Write all operation failed: settings");
}

// A lost port takes the tool windows' writes away with the main window's;
// opened again, each control is as its window left it.
TEST_F(MainWindowToolsTest, ToolWindowsFollowThePort) {
    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<LoaderWidget>("Device's settings' Loader");
    view->on_click_item("BOOTLOADER");
    auto* boot = opened<gui::boot_widget_LED::BootWidget>("Device's bootloader");
    ASSERT_TRUE(loader && boot);
    loader->open_directory(example_folder());
    ASSERT_TRUE(loader->dir_button()->isEnabled());
    ASSERT_FALSE(boot->program_button()->isEnabled()) << "no firmware file yet";

    simulator().stop();
    view->refresh();
    settle();
    ASSERT_FALSE(state().open);
    EXPECT_FALSE(loader->dir_button()->isEnabled());
    EXPECT_FALSE(loader->write_button(LoaderWidget::settings_row)->isEnabled());

    simulator().start();
    open_through_panel(*view);
    EXPECT_TRUE(loader->dir_button()->isEnabled());
    EXPECT_FALSE(boot->program_button()->isEnabled());
}

// A write on a closed port is refused by the session before anything is
// tried: not 20 s of UNLOCK attempts, one line that says why.
TEST_F(MainWindowToolsTest, WriteOnAClosedPortIsRefusedAtOnceAndLeavesTheMainWindowClosed) {
    LoaderWidget loader(nullptr, bridge(), "Device's settings Loader", "customer", choosers());
    loader.open_directory(example_folder());
    view->com_widget()->on_click_com_close();
    settle();
    ASSERT_FALSE(state().open);
    log->clear();

    loader.onclick_write_all();
    EXPECT_TRUE(view->refresh_inhibited());
    settle();
    EXPECT_TRUE(log->has(logging::ERROR, "Nothing sent: the port is closed: open it first"));
    EXPECT_FALSE(log->has_containing(logging::ERROR, "Failed to Unlock"));
    EXPECT_FALSE(log->has_containing(logging::ERROR, "Write all operation failed"));
    EXPECT_TRUE(sent_frames().empty());
    EXPECT_FALSE(view->refresh_inhibited());
    EXPECT_TRUE(open_only_disabled());
    EXPECT_TRUE(loader.dir_button()->isEnabled());
}

// What a tool writes into the device shows in the main window without a
// click; a change typed there and not yet written is kept.
TEST_F(MainWindowToolsTest, AfterALoadersWriteAllTheMainWindowShowsTheSettingsWritten) {
    gui::SettingRowsPanel& rows = view->setting_rows();
    const int cap = row_of("STORE_CAPACITY"), delay = row_of("FLASH_DELAY");
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("STORE_CAPACITY")), 3300);
    rows.on_click_R(cap);
    settle();
    ASSERT_EQ(rows.text(cap), "3300µF");
    rows.spin_box(delay)->setValue(77);

    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<LoaderWidget>("Device's settings' Loader");
    ASSERT_NE(loader, nullptr);
    loader->open_directory(example_folder());
    loader->onclick_write_all();
    settle();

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
    settle();
    simulator().set_holding_register(static_cast<std::uint16_t>(address_of("STORE_CAPACITY")), 9900);
    editor->on_click_write();
    settle();
    EXPECT_EQ(rows.text(cap), "9900µF");
}

// A tool that tells the main window of its write while its job still holds
// the windows: the settings are read once the job is over, never between
// its UNLOCK and its LOCK.
TEST_F(MainWindowToolsTest, SettingsWrittenWhileAToolHoldsTheWindowAreReadOnceItIsOver) {
    gui::SettingRowsPanel& rows = view->setting_rows();
    const int cap = row_of("STORE_CAPACITY");
    const int cap_address = address_of("STORE_CAPACITY");
    const std::string before = rows.text(cap);
    const std::size_t from = received_frames().size();
    bridge().post(nullptr, {"Tool", session::Use::write, true}, [cap_address](session::JobContext& ctx) {
        ctx.device().execute_cmd("UNLOCK", configs::FACTORY_KEY);
        ctx.device().write_registers(cap_address, std::vector<std::uint16_t>{9900});
        ctx.device().execute_cmd("LOCK");
    });
    view->on_device_written();
    EXPECT_EQ(rows.text(cap), before);
    settle();
    EXPECT_EQ(rows.text(cap), "9900µF");

    const std::vector<std::string> frames = received_frames();
    ASSERT_GE(frames.size(), from + 4);
    EXPECT_TRUE(is_unlock(frames[from])) << frames[from];
    EXPECT_TRUE(is_lock(frames[from + 2])) << frames[from + 2];
    EXPECT_TRUE(std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(from + 3), frames.end(),
                            [&](const std::string& f) { return tools_test::reads_register(f, cap_address); }));
}

// A second window's write clicked while a loader's Write all is under way:
// its button is held, and the write, asked all the same, runs after the
// loader's final LOCK, never inside its UNLOCK ... LOCK.
TEST_F(MainWindowToolsTest, ATableWriteClickedDuringAWriteAllWaitsForItsLock) {
    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<LoaderWidget>("Device's settings' Loader");
    view->on_click_item("CURRENT_TABLE");
    auto* editor = opened<gui::CurrentWidget>("Current table management");
    ASSERT_TRUE(loader && editor);
    loader->open_directory(example_folder());
    // Words the example's table does not hold: the editor's block is told apart.
    for (int i = 0; i < 36; ++i) editor->field(i)->setText("77");
    // The click comes once the loader's UNLOCK has reached the device.
    bool clicked = false;  // the simulator's thread's
    bool held_at_click = false;
    when_received([&](const std::string& frame) {
        if (clicked || !is_unlock(frame)) return;
        clicked = true;
        gui::post_to_gui_thread([&] {
            held_at_click = !editor->button(1)->isEnabled();
            editor->on_click_write();
        });
    });
    const std::size_t from = received_writes().size();

    loader->dir_button()->click();
    settle();
    when_received({});

    EXPECT_TRUE(held_at_click);
    ASSERT_TRUE(log->has_containing(logging::INFO, "Write all done: "));
    ASSERT_TRUE(log->has(logging::INFO, "Current table written to the device"));
    EXPECT_EQ(simulator().current_table(), std::vector<std::uint16_t>(36, 77)) << "the editor's write came last";
    std::vector<std::string> writes = received_writes();
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(from));
    const auto editors_block = [](const std::string& frame) {
        return function_of(frame) == 16 && address_in(frame) == 1024 &&
               frame.find("00 4D 00 4D 00 4D") != std::string::npos;
    };
    ASSERT_GE(writes.size(), 5u);
    const std::size_t n = writes.size();
    // The loader's span, from its UNLOCK to the first LOCK, is every write
    // before the editor's UNLOCK, block and LOCK.
    EXPECT_TRUE(is_unlock(writes[0])) << writes[0];
    const auto first_lock =
        std::find_if(writes.begin(), writes.end(), [&](const std::string& f) { return is_lock(f); });
    EXPECT_EQ(first_lock - writes.begin(), static_cast<std::ptrdiff_t>(n - 4)) << "a LOCK inside the loader's span";
    EXPECT_TRUE(is_unlock(writes[n - 3])) << writes[n - 3];
    EXPECT_TRUE(editors_block(writes[n - 2])) << writes[n - 2];
    EXPECT_TRUE(is_lock(writes[n - 1])) << writes[n - 1];
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), editors_block), 1);
}

// The main window's tick right after a table write's click, and again while
// the write runs: no read of a refresh falls between its UNLOCK and its LOCK.
TEST_F(MainWindowToolsTest, TheTickReadsNothingInsideATableWrite) {
    view->on_click_item("CURRENT_TABLE");
    auto* editor = opened<gui::CurrentWidget>("Current table management");
    ASSERT_NE(editor, nullptr);
    for (int i = 0; i < 36; ++i) editor->field(i)->setText("77");
    // As the UNLOCK reaches the device, a tick comes due on the window's thread.
    gui::View* window = view.get();
    when_received([this, window](const std::string& frame) {
        if (is_unlock(frame)) gui::post_to_gui_thread([window] { window->one_sec_tick(); });
    });
    const std::size_t from = received_frames().size();

    editor->button(1)->click();
    view->one_sec_tick();
    settle();
    when_received({});

    ASSERT_TRUE(log->has(logging::INFO, "Current table written to the device"));
    std::vector<std::string> frames = received_frames();
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(from));
    const auto unlock = std::find_if(frames.begin(), frames.end(), [&](const std::string& f) { return is_unlock(f); });
    ASSERT_NE(unlock, frames.end());
    const auto lock = std::find_if(unlock, frames.end(), [&](const std::string& f) { return is_lock(f); });
    ASSERT_NE(lock, frames.end());
    // The write's block alone between them.
    ASSERT_EQ(lock - unlock, 2);
    EXPECT_EQ(function_of(*(unlock + 1)), 16) << *(unlock + 1);

    // Free again, the tick reads.
    const std::size_t after = received_frames().size();
    view->one_sec_tick();
    settle();
    const std::vector<std::string> later = received_frames();
    EXPECT_TRUE(std::any_of(later.begin() + static_cast<std::ptrdiff_t>(after), later.end(),
                            [](const std::string& f) { return function_of(f) == 3; }));
}

// A loader window closed while its Write all waits behind another job: the
// job owns what it writes, so the write goes whole and the device is locked
// in the end.
TEST_F(MainWindowToolsTest, ALoaderClosedWhileItsWriteWaitsLeavesTheDeviceLocked) {
    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<LoaderWidget>("Device's settings' Loader");
    ASSERT_NE(loader, nullptr);
    loader->open_directory(example_folder());
    // A job ahead keeps the write waiting until the window is gone.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    bridge().post(nullptr, {"Ahead"}, [released](session::JobContext&) { released.wait(); });
    loader->onclick_write_all();
    loader->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    release.set_value();
    settle();
    EXPECT_FALSE(simulator().unlocked());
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
        view = open_view(configs::zedad_factory_config());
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
    EXPECT_TRUE(view->refresh_inhibited());
    settle();
    EXPECT_FALSE(view->refresh_inhibited());
    EXPECT_TRUE(std::all_of(view->open_only_widgets().begin(), view->open_only_widgets().end(),
                            [](QWidget* w) { return w->isEnabled(); }));

    view->on_click_item("ACCESS");
    settle();
    auto* access = qobject_cast<gui::AccessView*>(window("Access' rights management"));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->minimumSize(), access->maximumSize());
    EXPECT_EQ(access->rights().bitmap(), simulator().access_bitmap()) << "read as it opens";
    EXPECT_EQ(QApplication::font().pointSize(), 8);
}

}  // namespace
