// The Ri-ZE settings loader against the simulated Ri-ZE (2.x, and 1.x where
// both generations share a case), and the tool windows that the menus of
// the Ri-ZE and Morvane builds open.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/configurations.h"
#include "configs/json_file.h"
#include "gui/main_window/view.h"
#include "gui/tools/energy_widget.h"
#include "gui/tools/ftime_widget.h"
#include "gui/tools/settings_loader_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

using gui::field_colour;
using gui::settings_loader_widget::LoaderWidget;
using tools_test::ToolsTest;

// The date code packs the year's last two digits in the high byte and the week in the low one: 25
// × 256 + 17 = 6417. The factory options show it as week 17, year 2025.
constexpr int device_address = 9;
constexpr std::uint16_t device_serial = 1789;
constexpr std::uint16_t device_date_code = 25 * 256 + 17;  // week 17 of 2025

// Fixture with one simulated device at device_address. Its serial and date code are set in holding
// registers right after start, so a freshly opened loader reads them.
class IpSettingsLoaderTest : public ToolsTest {
protected:
    // The simulated generation, whose example files are loaded.
    virtual std::string kind() const { return "rize2"; }

    void SetUp() override {
        ToolsTest::SetUp();
        sim::Options options;
        options.kind = kind();
        options.address = device_address;
        start_device(options);
        // The identity is set after start_device, because the registers belong to the device it
        // starts.
        simulator().set_holding_register(static_cast<std::uint16_t>(address_of("SERIAL")), device_serial);
        simulator().set_holding_register(static_cast<std::uint16_t>(address_of("DATE_CODE")), device_date_code);
    }

    std::unique_ptr<LoaderWidget> make_loader(const std::string& config) {
        auto loader = std::make_unique<LoaderWidget>(nullptr, bridge(), "Device's settings Loader", config, choosers());
        // The identity the options show, read from the device.
        settle();
        // Drops the samples taken during the opening reads, so later checks start from the
        // loader's own jobs.
        forget_holding_samples();
        return loader;
    }

    // The example files of the Ri-ZE, signed, spread over sub-folders of `folder`.
    void spread_examples(const std::filesystem::path& folder) {
        copy_signed_examples(folder, kind());
        std::filesystem::create_directories(folder / "rights");
        std::filesystem::create_directories(folder / "tables/line 4");
        std::filesystem::rename(folder / "Ri-ZE Access - example.json", folder / "rights/Ri-ZE Access - example.json");
        std::filesystem::rename(folder / "Ri-ZE FT - example.json", folder / "tables/line 4/Ri-ZE FT - example.json");
    }
    configs::Json example(const std::string& file_kind) const {
        configs::Json j = configs::read_json_file(std::string(FLASH_SOURCE_DIR) + "/examples/" + kind() + "/Ri-ZE " +
                                                  file_kind + " - example.json");
        // The checksum member is dropped so that only data members are left for comparisons.
        j.erase("CHECKSUM");
        return j;
    }
    static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    // The bitmap the example's flags describe, worked out bit by bit.
    std::vector<std::uint16_t> expected_bitmap() {
        const configs::Json access = example("Access");
        // 16 words hold 256 bits: registers at their own address, managed commands at 128 plus
        // their address, the two tables at 192 and 193. Address 193, for example, sets bit 1 of
        // word 12. A flag counts only when its member is exactly 1; a missing member reads as 0.
        std::vector<std::uint16_t> words(16, 0);
        const auto grant = [&](const std::string& member, int bit) {
            if (access.value(member, 0) == 1)
                words[static_cast<std::size_t>(bit / 16)] |= static_cast<std::uint16_t>(1u << (bit % 16));
        };
        for (const devices::Register* reg : device().rw_list) grant(reg->name + "_ACCESS", reg->address);
        for (const devices::Cmd& cmd : device().cmd_list)
            if (cmd.access == "MANAGED") grant(cmd.name + "_ACCESS", 128 + cmd.address);
        grant("FTIME_TABLE_ACCESS", 192);
        grant("ENERGY_TABLE_ACCESS", 193);
        return words;
    }
    static std::vector<std::uint16_t> energy_of(const configs::Json& file) {
        std::vector<std::uint16_t> t;
        // 16 rows of four members give 64 words, row by row, in the order ENERGY_j, START_FTIME_j,
        // MIN_FTIME_j, MAX_FTIME_j. A missing member makes at() throw.
        for (int j = 0; j < 16; ++j)
            for (const char* member : {"ENERGY_", "START_FTIME_", "MIN_FTIME_", "MAX_FTIME_"})
                t.push_back(file.at(member + std::to_string(j)).get<std::uint16_t>());
        return t;
    }
    static std::vector<std::uint16_t> ftime_of(const configs::Json& file) {
        std::vector<std::uint16_t> t;
        // 16 × 32 = 512 words, all of E0 first, then E1, and so on up to E15.
        for (int e = 0; e < 16; ++e)
            for (int u = 0; u < 32; ++u)
                t.push_back(file.at("E" + std::to_string(e) + " U" + std::to_string(u)).get<std::uint16_t>());
        return t;
    }
    // (function, address) of each request sent, for the commands (5) and block writes (16).
    std::vector<std::pair<int, int>> writes_sent() const {
        std::vector<std::pair<int, int>> w;
        for (const trov_modbus::Bytes& f : sent_frames())
            if (f.size() > 3 && (f[1] == 5 || f[1] == 16)) w.emplace_back(f[1], f[2] * 256 + f[3]);
        return w;
    }
};

class IpSettingsLoaderOnEachKind : public IpSettingsLoaderTest, public testing::WithParamInterface<std::string> {
protected:
    std::string kind() const override { return GetParam(); }
};

TEST_P(IpSettingsLoaderOnEachKind, FolderWriteLeavesEverythingSavedAndLockedWithTheDevicesOwnIdentity) {
    const auto folder = temp_dir / "new device";
    spread_examples(folder);
    auto loader = make_loader("factory");
    ASSERT_NE(loader->options_frame(), nullptr);
    // Keeping the address makes MODBUS ADD PRESET come out as device_address instead of the file's
    // value.
    loader->keep_address_box()->click();
    settle();
    chosen = {q(folder)};
    loader->open_directory();
    ASSERT_EQ(field_colour(loader->dir_entry()), "greenyellow");
    ASSERT_TRUE(loader->dir_button()->isEnabled());
    // The FT file is found in its nested sub-folder.
    EXPECT_EQ(loader->file_entry(LoaderWidget::ftime_row)->text(), q(folder / "tables/line 4/Ri-ZE FT - example.json"));
    EXPECT_EQ(loader->dir_path(), q(folder));

    // Cancelling the folder chooser afterwards changes nothing.
    chosen = {QString()};
    loader->open_directory();
    EXPECT_EQ(field_colour(loader->dir_entry()), "greenyellow");
    EXPECT_EQ(loader->dir_entry()->text(), q(folder));
    EXPECT_TRUE(loader->write_button(LoaderWidget::energy_row)->isEnabled());

    loader->clear_counters_box()->setChecked(true);
    // Frames and samples are dropped just before the write, so the checks below see only what the
    // write sent.
    forget_sent_frames();
    forget_holding_samples();
    loader->onclick_write_all();
    settle();

    const configs::Json settings = example("Settings");
    const std::vector<std::uint16_t> saved = simulator().saved_settings();
    for (const devices::Register* reg : device().rw_list) {
        SCOPED_TRACE(reg->name);
        const auto at = static_cast<std::size_t>(reg->address);
        // The device keeps its own serial, date code and kept address; every other register must
        // hold the example's value.
        if (reg->name == "SERIAL") EXPECT_EQ(saved.at(at), device_serial);
        else if (reg->name == "DATE_CODE") EXPECT_EQ(saved.at(at), device_date_code);
        else if (reg->name == "MODBUS ADD PRESET") EXPECT_EQ(saved.at(at), device_address);
        else EXPECT_EQ(saved.at(at), settings.at(reg->name).get<std::uint16_t>());
    }
    EXPECT_EQ(simulator().saved_access_bitmap(), expected_bitmap());
    EXPECT_EQ(simulator().saved_table("energy"), energy_of(example("ET")));
    EXPECT_EQ(simulator().saved_table("ftime"), ftime_of(example("FT")));
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(log->has(logging::INFO, "Clear counters: Succedded"));

    // UNLOCK, SAVE_SETTINGS, the bitmap, SAVE_ACCESS, both tables, one
    // SAVE_TABLES, CLR_COUNTERS, SAVE_COUNTERS, LOCK.
    std::vector<std::pair<int, int>> expected = {{5, 0}, {5, 5}, {16, 512}, {5, 11}};
    // The tables go as eight block writes 64 addresses apart (1024, 1088, … 1472), then one more
    // at 2048.
    for (int block = 0; block < 8; ++block) expected.emplace_back(16, 1024 + 64 * block);
    expected.insert(expected.end(), {{16, 2048}, {5, 12}, {5, 20}, {5, 21}, {5, 0}});
    EXPECT_EQ(writes_sent(), expected);
}

// The Ri-ZE window has the panel's "Backup…" too; what it makes of either
// generation, reading only, this loader's folder scan takes whole.
TEST_P(IpSettingsLoaderOnEachKind, BackupFolderIsTakenWholeByTheFolderScan) {
    const std::filesystem::path parent = temp_dir / "backups";
    std::filesystem::create_directory(parent);
    auto loader = make_loader("customer");
    chosen = {q(parent)};
    loader->backup_button()->click();
    settle();

    // Exactly one folder is created under the chosen parent, and its path is read back from the
    // file system.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(parent), {}), 1);
    const std::filesystem::path folder = std::filesystem::directory_iterator(parent)->path();
    EXPECT_TRUE(log->has(logging::INFO, "Backup written to " + folder.string()));
    const std::vector<trov_modbus::Bytes> sent = sent_frames();
    EXPECT_FALSE(sent.empty());
    // Every frame is a holding-register read (function 3), so the backup writes nothing to the
    // device.
    for (const trov_modbus::Bytes& frame : sent) EXPECT_EQ(frame.at(1), 3);
    EXPECT_TRUE(held_while_running());

    chosen = {q(folder)};
    // Scanning the backup folder fills all four rows and enables the folder's write button.
    loader->open_directory();
    for (const LoaderWidget::Row row :
         {LoaderWidget::settings_row, LoaderWidget::access_row, LoaderWidget::energy_row, LoaderWidget::ftime_row})
        EXPECT_EQ(field_colour(loader->file_entry(row)), "greenyellow") << row;
    EXPECT_TRUE(loader->dir_button()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, IpSettingsLoaderOnEachKind, testing::Values("rize2", "rize1"),
                         [](const auto& info) { return info.param; });

// A table file that lacks a member is found out only when it is written:
// its row turns red, the device is locked again, the windows given back.
TEST_F(IpSettingsLoaderTest, TableFileLackingAMemberReddensItsRowAndStillLocks) {
    // The last ftime member is removed and the file is signed after the edit. The file is
    // therefore accepted when chosen, and the missing member shows only on writing.
    configs::Json ftime = example("FT");
    ftime.erase("E15 U31");
    const auto file = write_file("FT - short.json", configs::editor_text(ftime));
    sign(file);
    auto loader = make_loader("customer");
    chosen = {q(file)};
    loader->open_ftime_tables_file();
    ASSERT_EQ(field_colour(loader->file_entry(LoaderWidget::ftime_row)), "greenyellow");

    const std::vector<std::uint16_t> before = simulator().table("ftime");
    loader->onclick_write_ftime_tables();
    settle();
    // rfind at position 0 checks that the collected error text starts with that prefix.
    EXPECT_EQ(take_unhandled_errors().rfind("Unhandled error: KeyError: ", 0), 0u);
    EXPECT_EQ(field_colour(loader->file_entry(LoaderWidget::ftime_row)), "red");
    // The table is left as it was read before the write, and the device is locked again.
    EXPECT_EQ(simulator().table("ftime"), before);
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(loader->write_button(LoaderWidget::ftime_row)->isEnabled());
}

// Files made for another kind are refused when chosen, before anything is
// sent: a Ze-DAD's settings name registers a Ri-ZE 2.x lacks, a Morvane's
// name nothing it lacks but hold only a Morvane's members.
TEST_F(IpSettingsLoaderTest, FilesOfAnotherKindAreRefusedWhenChosen) {
    // Three folders of signed examples: this kind's own, a Ze-DAD's and a Morvane's.
    copy_signed_examples(temp_dir / "own", kind());
    copy_signed_examples(temp_dir / "zedad", "zedad");
    copy_signed_examples(temp_dir / "morvane", "morvane");
    auto loader = make_loader("factory");
    // The opening reads' frames are dropped so the final check covers only the file choices.
    forget_sent_frames();

    // A fitting file first enables the row, so the refusal that follows is seen to drop it.
    chosen = {q(temp_dir / "own/Ri-ZE Settings - example.json")};
    loader->open_settings_file();
    ASSERT_TRUE(loader->write_button(LoaderWidget::settings_row)->isEnabled());
    chosen = {q(temp_dir / "zedad/Ze-DAD Settings - example.json")};
    loader->open_settings_file();
    EXPECT_EQ(field_colour(loader->file_entry(LoaderWidget::settings_row)), "red");
    EXPECT_FALSE(loader->write_button(LoaderWidget::settings_row)->isEnabled()) << "the row's earlier file is dropped";
    EXPECT_TRUE(log->has(logging::ERROR,
                         "Error while loading Json file: Ze-DAD Settings - example.json does not fit a Ri-ZE 2.x: "
                         "CONTINUOUS_MODE, TRIGGER_MODE, FTIME[0], …"));

    // A folder of Morvane files turns the folder field red and keeps its write button off.
    chosen = {q(temp_dir / "morvane")};
    loader->open_directory();
    EXPECT_EQ(field_colour(loader->dir_entry()), "red");
    EXPECT_FALSE(loader->dir_button()->isEnabled());
    EXPECT_TRUE(log->has_containing(logging::ERROR,
                                    "Error while loading Json file: Morvane Settings - example.json "
                                    "does not fit a Ri-ZE 2.x: it holds a Morvane's members"));
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Morvane Access - example.json does not fit a Ri-ZE 2.x"));
    settle();
    EXPECT_TRUE(sent_frames().empty());
}

TEST_F(IpSettingsLoaderTest, OnlyTheFactoryReleaseOffersTheOptions) {
    // Only "factory" shows the options frame, and its spin boxes show the identity SetUp placed in
    // the device.
    for (const auto& [config, options] : {std::pair{"customer", false}, {"factory", true}, {"trovik", false}}) {
        auto loader = make_loader(config);
        EXPECT_EQ(loader->options_frame() != nullptr, options) << config;
        if (options) {
            // Read from the device when the panel opens.
            EXPECT_EQ(loader->serial_spin()->value(), device_serial);
            EXPECT_EQ(loader->week_spin()->value(), 17);
            EXPECT_EQ(loader->year_spin()->value(), 2025);
        }
    }
}

// The menus of the Ri-ZE and Morvane builds open their tool windows.
class RiZEMenusTest : public ToolsTest {
protected:
    // Starts a rize2 device so a view has a device before a test picks another kind.
    void SetUp() override {
        ToolsTest::SetUp();
        start_kind("rize2");
    }
    // Starts a fresh simulated device of that kind in place of the current one.
    void start_kind(const std::string& kind) {
        sim::Options options;
        options.kind = kind;
        start_device(options);
    }

    // The top-level window of that title the view owns, fixed in size.
    template <typename Panel>
    static Panel* window_panel(const gui::View& view, const QString& title) {
        // Returns the panel inside the first top-level window with that title and fails the test
        // when there is none. The result is also null when that window holds no such panel.
        for (QWidget* w : view.findChildren<QWidget*>()) {
            if (!w->isWindow() || w->windowTitle() != title) continue;
            EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "resizable: " << title.toStdString();
            return w->findChild<Panel*>();
        }
        ADD_FAILURE() << "no window " << title.toStdString();
        return nullptr;
    }
};

// Each build against its own simulated device: every menu item opens one
// window, and the builds carry the menus their kind's tools call for.
TEST_F(RiZEMenusTest, EveryMenuItemOfTheTubeBuildsOpensItsWindow) {
    // Both Ri-ZE generations share these two menu lists.
    const std::vector<std::string> customer = {"BOOTLOADER", "SETTINGS_LOADER"};
    const std::vector<std::string> factory = {"BOOTLOADER", "SETTINGS_LOADER", "ENERGY_TABLE", "FTIME_TABLE",
                                              "ACCESS",     "SEQUENCIES",      "LOADER",       "NVM_VIEW"};
    const struct {
        const configs::Configuration& config;
        std::string kind;
        std::vector<std::string> menu;
    } builds[] = {
        {configs::rize2_customer_config(), "rize2", customer},
        {configs::rize2_factory_config(), "rize2", factory},
        {configs::rize1_customer_config(), "rize1", customer},
        {configs::rize1_factory_config(), "rize1", factory},
        {configs::morvane_customer_config(), "morvane", {}},
        {configs::morvane_factory_config(), "morvane", {"ENERGY_TABLE", "ACCESS", "SEQUENCIES", "NVM_VIEW"}},
    };
    // For each build, the device restarts with its kind, the menu names are compared with the
    // table, and each item is clicked while the count of top-level windows must rise by exactly
    // one. The Morvane customer build has an empty menu, so nothing is clicked for it.
    for (const auto& build : builds) {
        SCOPED_TRACE(build.config.module);
        start_kind(build.kind);
        std::vector<std::string> menu;
        for (const configs::item& entry : build.config.top_menu_list) menu.push_back(entry.name);
        EXPECT_EQ(menu, build.menu);
        auto view = open_view(build.config);
        for (const configs::item& entry : build.config.top_menu_list) {
            const auto windows = [&] {
                int n = 0;
                for (QWidget* w : view->findChildren<QWidget*>()) n += w->isWindow();
                return n;
            };
            const int before = windows();
            view->on_click_item(entry.name);
            EXPECT_EQ(windows(), before + 1) << entry.name;
        }
        settle();
        // Neither an unknown action nor a window that fails to read its device.
        for (const auto& line : log->lines()) EXPECT_LT(line.level, logging::ERROR) << line.message;
        log->clear();
    }
}

// A tool's job holds the main window from the click to its end.
TEST_F(RiZEMenusTest, ToolWindowsGetTheirTitlesReleaseAndHoldTheMainWindow) {
    auto view = open_view(configs::rize2_factory_config());
    view->on_click_item("SETTINGS_LOADER");
    auto* loader = window_panel<LoaderWidget>(*view, "Device's settings' Loader");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->title(), "Device's settings Loader");
    EXPECT_NE(loader->options_frame(), nullptr) << "the factory release";
    settle();
    // The menu's windows ask the user for files: the access file is given here.
    copy_signed_examples(temp_dir / "config", "rize2");
    // The access file is passed straight to the load, with no chooser involved.
    loader->open_access_file(QString::fromStdString((temp_dir / "config/Ri-ZE Access - example.json").string()));
    loader->onclick_write_access();
    // Checked before settle: while the write runs, refresh is inhibited and the open-only widgets
    // are disabled. After settle, both are restored.
    EXPECT_TRUE(view->refresh_inhibited());
    for (QWidget* w : view->open_only_widgets()) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    settle();
    EXPECT_TRUE(log->has(logging::INFO, "Write access table: Succedded"));
    EXPECT_FALSE(view->refresh_inhibited());
    for (QWidget* w : view->open_only_widgets()) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();

    view->on_click_item("ENERGY_TABLE");
    auto* energy = window_panel<gui::EnergyWidget>(*view, "Energy table management");
    ASSERT_NE(energy, nullptr);
    EXPECT_EQ(energy->title(), "Energy table management");
    view->on_click_item("FTIME_TABLE");
    auto* ftime = window_panel<gui::FtimeWidget>(*view, "Ftime table management");
    ASSERT_NE(ftime, nullptr);
    EXPECT_EQ(ftime->title(), "Ftime table management");
    // The application font ends at 8 points once these windows are open.
    EXPECT_EQ(QApplication::font().pointSize(), 8);

    // A customer view opens the same loader without the options frame.
    auto customer = open_view(configs::rize2_customer_config());
    customer->on_click_item("SETTINGS_LOADER");
    auto* plain = window_panel<LoaderWidget>(*customer, "Device's settings' Loader");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->options_frame(), nullptr);
}

}  // namespace
