// The tool windows opened from the real main window, locking it while they
// work, against the simulated device.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/configurations.h"
#include "gui/tools/boot_widget_LED.h"
#include "gui/tools/current_widget.h"
#include "gui/tools/settings_loader_widget_LED.h"
#include "gui/main_window/log_widget.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/view.h"
#include "gui/tools/tool_windows.h"
#include "sim/hex_record.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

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

    std::unique_ptr<gui::View> view;
    std::vector<State> states;
};

TEST_F(MainWindowToolsTest, MenuItemsOpenTheToolWindows) {
    view->on_click_item("BOOTLOADER");
    auto* boot = opened<gui::BootWidget>("Device's bootloader");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->title(), "Bootloader");
    EXPECT_EQ(boot->debug_frame(), nullptr);  // customer release

    view->on_click_item("SETTINGS_LOADER");
    auto* loader = opened<gui::LoaderWidget>("Device's settings' Loader");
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
    gui::LoaderWidget loader(nullptr, device(), "Device's settings Loader", "customer", observed_lock(), choosers());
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
    gui::BootWidget boot(nullptr, device(), "Bootloader", "customer", observed_lock(), choosers());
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
    gui::BootWidget boot(nullptr, device(), "Bootloader", "customer", observed_lock(), choosers());
    chosen = {QString::fromStdString(file.string())};
    boot.bt_load_file();
    boot.bt_program();
    ASSERT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));

    simulator().set_silent(true);
    view->setting_rows().on_click_R(0);
    EXPECT_TRUE(view->log_widget()->text_area()->toPlainText().contains("ERROR : Event: No_response"));
}

}  // namespace
