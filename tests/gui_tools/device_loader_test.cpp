// The device loader preparing a simulated Ri-ZE (2.x, and 1.x where both
// generations share a case) from one folder: BT firmware, the whole
// configuration, HT firmware.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/configurations.h"
#include "configs/json_file.h"
#include "gui/tools/boot_widget.h"
#include "gui/tools/loader_widget.h"
#include "gui/main_window/view.h"
#include "gui/tools/settings_loader_widget.h"
#include "gui/tools/tool_windows.h"
#include "sim/hex_record.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <map>

namespace {

using gui::field_colour;
using gui::loader_widget::LoaderWidget;
using tools_test::ToolsTest;

// Does something when a given line is logged, on the thread that logs it
// (a job's: the session's).
class AtLine : public logging::Handler {
public:
    // The match is on the whole message, exactly. A line that only contains line_ does not trigger
    // the action.
    AtLine(std::string line, std::function<void()> action) : line_(std::move(line)), action_(std::move(action)) {}

protected:
    // This runs inside the logging call, so the action takes effect on the logging thread.
    void emit(const logging::Record& record) override {
        if (record.message == line_) action_();
    }

private:
    std::string line_;
    std::function<void()> action_;
};

// Each time one of the controls is enabled or disabled, in order, per control.
class EnabledChanges : public QObject {
public:
    explicit EnabledChanges(const std::vector<QWidget*>& controls) {
        for (QWidget* w : controls) w->installEventFilter(this);
    }
    // For each control, the enabled state seen after each change, in order. For example, {false,
    // true} means disabled once and then enabled once.
    std::map<QObject*, std::vector<bool>> changes;

protected:
    // Returning false lets the event go on to the widget. The filter only watches.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            changes[watched].push_back(static_cast<QWidget*>(watched)->isEnabled());
        return false;
    }
};

class DeviceLoaderTest : public ToolsTest {
protected:
    // The simulated generation, whose example files the folders hold.
    virtual std::string kind() const { return "rize2"; }

    // HT start, switch and record times are set to zero so that programming HT does not wait. Both
    // firmware images are built fresh for each test.
    void SetUp() override {
        ToolsTest::SetUp();
        sim::Options options;
        options.kind = kind();
        options.ht_start_time = std::chrono::milliseconds(0);
        options.ht_switch_time = std::chrono::milliseconds(0);
        options.ht_record_time = std::chrono::milliseconds(0);
        start_device(options);
        bt_firmware = sim::make_firmware_hex(1024, 0x8000, 5);
        ht_firmware = sim::make_firmware_hex(512, 0x4000, 6);
    }

    // As an operator usually sets it up: the device keeps its own slave address.
    std::unique_ptr<LoaderWidget> make_loader(const std::string& config = "factory", bool keep_address = true) {
        auto loader = std::make_unique<LoaderWidget>(nullptr, bridge(), "Device Loader", config, choosers());
        // Clicking ticks the box when asked to, so the device keeps its own slave address.
        if (QCheckBox* keep = loader->conf_loader_frame()->keep_address_box(); keep && keep_address) keep->click();
        // The identity the options show, read from the device.
        settle();
        forget_holding_samples();
        return loader;
    }
    // write_file takes a path relative to temp_dir, hence the relative() call. Each line is
    // written with a trailing newline.
    void put(const std::filesystem::path& file, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        write_file(std::filesystem::relative(file, temp_dir).string(), text);
    }
    // A complete folder: the two firmware files and the four signed files, in sub-folders.
    std::filesystem::path complete_folder(const std::string& name) {
        // The signed examples go in "config" and the two hex files in "firmware". The loader is
        // expected to find each of them under the folder chosen.
        const auto folder = temp_dir / name;
        copy_signed_examples(folder / "config", kind());
        put(folder / "firmware/VuVO_ZU_2.10.hex", bt_firmware);
        put(folder / "firmware/ReVA_ZE_2.10.hex", ht_firmware);
        return folder;
    }
    configs::Json example(const std::string& file_kind) const {
        return configs::read_json_file(std::string(FLASH_SOURCE_DIR) + "/examples/" + kind() + "/Ri-ZE " + file_kind +
                                       " - example.json");
    }
    static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    std::vector<std::string> bt_firmware;
    std::vector<std::string> ht_firmware;
};

// The same test runs once per generation. kind() then gives the parameter, so the examples and the
// simulator match.
class DeviceLoaderOnEachKind : public DeviceLoaderTest, public testing::WithParamInterface<std::string> {
protected:
    std::string kind() const override { return GetParam(); }
};

TEST_P(DeviceLoaderOnEachKind, ProgramAllPreparesTheDeviceFromOneFolder) {
    const auto folder = complete_folder("new device");
    auto loader = make_loader();
    chosen = {q(folder)};
    loader->onclick_load_folder();
    // The folder and settings entries turn green-yellow when their files are complete. The
    // bootloader panel gets the folder path but stays white.
    EXPECT_EQ(field_colour(loader->folder_entry()), "greenyellow");
    EXPECT_EQ(field_colour(loader->conf_loader_frame()->dir_entry()), "greenyellow");
    EXPECT_EQ(field_colour(loader->boot_frame()->dir_entry()), "white");
    EXPECT_EQ(loader->boot_frame()->dir_entry()->text(), q(folder));
    ASSERT_TRUE(loader->program_all_button()->isEnabled());

    // The identity the device comes back with after its restarts.
    const std::vector<std::uint16_t> before = simulator().saved_settings();
    loader->program_all();
    settle();

    EXPECT_EQ(simulator().program_image(sim::Processor::bt), sim::image_from_hex_lines(bt_firmware));
    EXPECT_EQ(simulator().program_image(sim::Processor::ht), sim::image_from_hex_lines(ht_firmware));
    EXPECT_TRUE(simulator().program_valid(sim::Processor::ht));
    EXPECT_FALSE(simulator().in_bootloader());

    const configs::Json settings = example("Settings");
    const std::vector<std::uint16_t> saved = simulator().saved_settings();
    // SERIAL and DATE_CODE keep the device's values. MODBUS ADD PRESET takes the device's own
    // address because the keep-address box is ticked. Every other read-write register takes the
    // example file's value.
    for (const devices::Register* reg : device().rw_list) {
        SCOPED_TRACE(reg->name);
        const auto at = static_cast<std::size_t>(reg->address);
        if (reg->name == "SERIAL" || reg->name == "DATE_CODE") EXPECT_EQ(saved.at(at), before.at(at));
        else if (reg->name == "MODBUS ADD PRESET") EXPECT_EQ(saved.at(at), simulator().address());
        else EXPECT_EQ(saved.at(at), settings.at(reg->name).get<std::uint16_t>());
    }
    EXPECT_EQ(simulator().saved_access_bitmap(), simulator().access_bitmap());
    // The saved access bitmap is 16 words. It must match the live one and not be all zeros.
    EXPECT_NE(simulator().saved_access_bitmap(), std::vector<std::uint16_t>(16, 0));
    const configs::Json energy = example("ET");
    EXPECT_EQ(simulator().saved_table("energy").front(), energy.at("ENERGY_0").get<std::uint16_t>());
    EXPECT_EQ(simulator().saved_table("energy"), simulator().table("energy"));
    EXPECT_EQ(simulator().saved_table("ftime").back(), example("FT").at("E15 U31").get<std::uint16_t>());
    EXPECT_EQ(simulator().saved_table("ftime"), simulator().table("ftime"));
    EXPECT_FALSE(simulator().unlocked());

    // The windows held across the three steps.
    EXPECT_TRUE(held_while_running());
    const std::vector<std::string> sequence = {"Starting Program All sequence", "Step 1: Programming BT firmware",
                                               "Step 2: Programming all settings", "Step 3: Programming HT firmware",
                                               "Program All sequence completed successfully"};
    std::size_t next = 0;
    // This checks the order without requiring the lines to be next to each other. next moves
    // forward only when the expected line turns up, so other lines may come in between. next
    // reaches 5 only if all five lines appear in order.
    for (const auto& line : log->lines())
        if (next < sequence.size() && line.message == sequence[next]) ++next;
    // On failure, the message names the first expected line that was not found in order.
    EXPECT_EQ(next, sequence.size()) << "missing or out of order: " << sequence[std::min(next, sequence.size() - 1)];
    // The log must end with "[Events]".
    EXPECT_EQ(log->last(), "[Events]");
    EXPECT_TRUE(loader->program_all_button()->isEnabled());
    EXPECT_TRUE(loader->folder_entry()->isEnabled());
}

// Each instance is named after its kind string, e.g.
// DeviceLoaderOnEachKind.ProgramAllPreparesTheDeviceFromOneFolder/rize2.
INSTANTIATE_TEST_SUITE_P(Kinds, DeviceLoaderOnEachKind, testing::Values("rize2", "rize1"),
                         [](const auto& info) { return info.param; });

// Between two steps no button of the embedded panels may start a transfer
// of its own: they are disabled once from the click, stay so from the first
// step to the last, and come back as they were.
TEST_F(DeviceLoaderTest, EmbeddedPanelsStayHeldFromTheFirstStepToTheLast) {
    auto loader = make_loader();
    chosen = {q(complete_folder("new device"))};
    loader->onclick_load_folder();
    gui::boot_widget::BootWidget* boot = loader->boot_frame();
    gui::settings_loader_widget::LoaderWidget* conf = loader->conf_loader_frame();
    const std::vector<QWidget*> panel_controls = {boot->bt_prog_button(), boot->ht_prog_button(), boot->fast_box(),
                                                  boot->dir_entry(),      conf->dir_button(),     conf->dir_entry()};
    for (QWidget* w : panel_controls) ASSERT_TRUE(w->isEnabled());

    // The watcher is installed after the folder is loaded, so only the changes caused by Program
    // All are recorded.
    EnabledChanges seen(panel_controls);
    loader->program_all();
    // The controls are already disabled when program_all() returns, before any job has run, so the
    // hold comes from the click itself.
    for (QWidget* w : panel_controls) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    settle();

    EXPECT_TRUE(log->has(logging::INFO, "Program All sequence completed successfully"));
    // The session held the windows at every line of every step.
    EXPECT_TRUE(held_while_running());
    for (QWidget* w : panel_controls) {
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
        // Exactly one disable and one enable per control: none is re-enabled between two steps.
        EXPECT_EQ(seen.changes[w], (std::vector<bool>{false, true})) << w->metaObject()->className();
    }
}

TEST_F(DeviceLoaderTest, FolderWithBtOnlyStopsAtTheSettingsAndWritesNone) {
    auto loader = make_loader();
    // A complete folder is loaded first, so the partial one that follows must replace its files
    // rather than add to them.
    chosen = {q(complete_folder("earlier"))};
    loader->onclick_load_folder();
    ASSERT_TRUE(loader->conf_loader_frame()->dir_button()->isEnabled());

    const auto folder = temp_dir / "bt only";
    // Only a BT file, and not in a firmware sub-folder. The folder is marked yellow, yet Program
    // All stays enabled.
    put(folder / "VuVO_ZU_2.11.hex", bt_firmware);
    chosen = {q(folder)};
    loader->onclick_load_folder();
    EXPECT_EQ(field_colour(loader->folder_entry()), "yellow");
    EXPECT_TRUE(loader->program_all_button()->isEnabled());
    EXPECT_FALSE(loader->boot_frame()->ht_prog_button()->isEnabled()) << "the earlier folder's HT file is dropped";

    chosen = {QString()};  // a cancelled chooser changes nothing
    loader->onclick_load_folder();
    EXPECT_EQ(loader->folder_entry()->text(), q(folder));

    // The saved settings and access bitmap are taken now, to show that the sequence stops before
    // writing either.
    const std::vector<std::uint16_t> settings = simulator().saved_settings();
    const std::vector<std::uint16_t> access = simulator().saved_access_bitmap();
    loader->program_all();
    settle();
    // Step 1 still runs: BT is programmed before the missing configuration stops the sequence.
    EXPECT_EQ(simulator().program_image(sim::Processor::bt), sim::image_from_hex_lines(bt_firmware));
    EXPECT_TRUE(
        log->has(logging::ERROR, "Program All sequence failed: No complete configuration loaded for this folder"));
    EXPECT_FALSE(log->has(logging::INFO, "Step 3: Programming HT firmware"));
    EXPECT_FALSE(log->has(logging::INFO, "Program All sequence completed successfully"));
    EXPECT_EQ(simulator().saved_settings(), settings);
    EXPECT_EQ(simulator().saved_access_bitmap(), access);
    EXPECT_TRUE(held_while_running());
}

// A refused copy further down the folder: the accepted file stays in its
// row and is the one written; the log names the copy and why.
TEST_F(DeviceLoaderTest, RefusedCopyLeavesTheAcceptedFileToWrite) {
    const auto folder = complete_folder("with a copy");
    configs::Json copy = example("Settings");
    // A CHECKSUM of 1 does not match the contents, so this copy is refused as corrupted.
    copy["CHECKSUM"] = 1;
    const auto refused = folder / "config/zz/Ri-ZE Settings - copy.json";
    write_file(std::filesystem::relative(refused, temp_dir).string(), configs::editor_text(copy));
    auto loader = make_loader();
    chosen = {q(folder)};
    loader->onclick_load_folder();

    gui::settings_loader_widget::LoaderWidget* conf = loader->conf_loader_frame();
    EXPECT_EQ(field_colour(conf->dir_entry()), "greenyellow");
    // Row 0 still holds the accepted example file, not the refused copy.
    EXPECT_EQ(conf->file_entry(0)->text(), q(folder / "config/Ri-ZE Settings - example.json"));
    EXPECT_EQ(field_colour(conf->file_entry(0)), "greenyellow");
    ASSERT_TRUE(conf->dir_button()->isEnabled());
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to load settings: Json file is corrupted (bad checksum)"));
    // The warning names the refused copy by its full path and gives the reason.
    EXPECT_TRUE(log->has(logging::WARNING, "Left out " + refused.string() + ": Json file is corrupted (bad checksum)"));

    conf->onclick_write_all();
    settle();
    EXPECT_TRUE(log->has(logging::INFO, "Write settings: Succedded"));
    const configs::Json settings = example("Settings");
    const std::vector<std::uint16_t> saved = simulator().saved_settings();
    for (const devices::Register* reg : device().rw_list) {
        // The identity registers are skipped. Every other read-write register must come from the
        // accepted example.
        if (reg->name == "SERIAL" || reg->name == "DATE_CODE" || reg->name == "MODBUS ADD PRESET") continue;
        EXPECT_EQ(saved.at(static_cast<std::size_t>(reg->address)), settings.at(reg->name).get<std::uint16_t>())
            << reg->name;
    }
}

// Unticked "Keep existing slave address" with no address typed: Program All
// stops at the settings, which are not written.
TEST_F(DeviceLoaderTest, UntypedPresetAddressStopsProgramAllAtTheSettings) {
    // With the box left unticked and no address typed, the preset address is 0. That is outside
    // Modbus's 1 to 247, and the settings step refuses it.
    auto loader = make_loader("factory", false);
    chosen = {q(complete_folder("new device"))};
    loader->onclick_load_folder();
    const std::vector<std::uint16_t> settings = simulator().saved_settings();

    loader->program_all();
    settle();
    EXPECT_TRUE(log->has(logging::ERROR,
                         "Program All sequence failed: Modbus preset address 0 is not between 1 "
                         "and 247: settings not written"));
    EXPECT_FALSE(log->has(logging::INFO, "Step 3: Programming HT firmware"));
    EXPECT_EQ(simulator().saved_settings(), settings);
    // Refusing the address leaves the device locked.
    EXPECT_FALSE(simulator().unlocked());
}

TEST_F(DeviceLoaderTest, CorruptFirmwareIsRefusedAtLoadAndNothingIsSent) {
    const auto folder = complete_folder("corrupt");
    std::vector<std::string> corrupt = bt_firmware;
    // One character of the fourth line is switched between '0' and '1'. The loader must refuse the
    // changed file when the folder is loaded.
    corrupt[3].back() = corrupt[3].back() == '0' ? '1' : '0';
    put(folder / "firmware/VuVO_ZU_2.10.hex", corrupt);
    auto loader = make_loader();
    chosen = {q(folder)};
    loader->onclick_load_folder();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Failed to load BT firmware: "));
    EXPECT_EQ(field_colour(loader->folder_entry()), "yellow");

    // Not one request may go out: the sequence stops before step 1, so BT is not touched either.
    const auto seen = simulator().requests_seen();
    loader->program_all();
    settle();
    EXPECT_TRUE(log->has(logging::ERROR, "Program All sequence failed: No BT firmware file loaded for this folder"));
    EXPECT_EQ(simulator().requests_seen(), seen);
}

// The device stops answering once BT is programmed: the settings write fails
// after its unlock attempts and still tries LOCK; HT is not touched.
TEST_F(DeviceLoaderTest, DeviceFallingSilentStopsTheSequenceAndGivesTheWindowsBack) {
    reconnect(0.03);
    auto loader = make_loader();
    chosen = {q(complete_folder("new device"))};
    loader->onclick_load_folder();
    // The handler fires when step 2 starts. From then on the simulator stops answering, and the
    // device's pauses between attempts are skipped so the test does not wait.
    const auto silence = std::make_shared<AtLine>("Step 2: Programming all settings", [this] {
        simulator().inject({.kind = sim::FaultKind::silent, .count = 0});
        device().set_sleep([](double) {});  // the 200 unlock attempts without their pauses
    });
    // The handler is removed right after the run so it cannot fire in a later test.
    logging::logger().add_handler(silence);
    // Frames sent while the folder was loaded are dropped, so sent_frames() holds only what
    // Program All sent.
    forget_sent_frames();
    loader->program_all();
    settle();
    logging::logger().remove_handler(silence);

    EXPECT_TRUE(log->has_containing(logging::ERROR, "Write all operation failed: "));
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Program All sequence failed: "));
    EXPECT_FALSE(log->has(logging::INFO, "Step 3: Programming HT firmware"));
    // The last frame sent is the LOCK of the settings write.
    const std::vector<trov_modbus::Bytes> sent = sent_frames();
    ASSERT_FALSE(sent.empty());
    const trov_modbus::Bytes& last = sent.back();
    // Byte 1 of the frame is the Modbus function code. 5 is write single coil, bytes 2–3 are the
    // coil address and bytes 4–5 its value.
    EXPECT_EQ(last[1], 5);
    EXPECT_EQ(last[2] * 256 + last[3], 0);
    EXPECT_EQ(last[4] * 256 + last[5], 0) << "LOCK is coil 0 off; UNLOCK sends the key";
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(loader->program_all_button()->isEnabled());
}

// The factory build's menu opens both windows with their titles; the device
// loader's bootloader panel is the customer one, its settings loader the
// factory one, and a job of the loader holds the main window.
TEST_F(DeviceLoaderTest, FactoryMenuOpensTheBootloaderAndTheDeviceLoader) {
    const std::unique_ptr<gui::View> opened = open_view(configs::rize2_factory_config());
    gui::View& view = *opened;
    // The panel type is passed as a null pointer of that type so that the lambda's template
    // parameter can be deduced. A window whose minimum and maximum sizes are equal cannot be
    // resized.
    const auto window_panel = [&]<typename Panel>(const QString& title, Panel*) -> Panel* {
        for (QWidget* w : view.findChildren<QWidget*>()) {
            if (!w->isWindow() || w->windowTitle() != title) continue;
            EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "resizable: " << title.toStdString();
            return w->findChild<Panel*>();
        }
        ADD_FAILURE() << "no window " << title.toStdString();
        return nullptr;
    };

    view.on_click_item("BOOTLOADER");
    auto* boot = window_panel("Device's bootloader", static_cast<gui::boot_widget::BootWidget*>(nullptr));
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->title(), "Bootloader");
    EXPECT_NE(boot->debug_frame(), nullptr) << "the factory release";

    view.on_click_item("LOADER");
    auto* loader = window_panel("Device Loader (Boot + Configuration)", static_cast<LoaderWidget*>(nullptr));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->title(), "Device Loader");
    EXPECT_EQ(loader->boot_frame()->title(), "Bootloader");
    EXPECT_EQ(loader->boot_frame()->debug_frame(), nullptr);
    EXPECT_EQ(loader->conf_loader_frame()->title(), "Configuration Loader");
    EXPECT_NE(loader->conf_loader_frame()->options_frame(), nullptr);
    EXPECT_FALSE(loader->program_all_button()->isEnabled());
    // Opening the windows leaves the application font at 8 points.
    EXPECT_EQ(QApplication::font().pointSize(), 8);
    settle();

    // The menu's windows ask the user for files: the access file is given here.
    copy_signed_examples(temp_dir / "config", kind());
    loader->conf_loader_frame()->open_access_file(q(temp_dir / "config/Ri-ZE Access - example.json"));
    loader->conf_loader_frame()->onclick_write_access();
    // While the access write runs, the main window holds its refresh and disables its open-only
    // widgets. After settle() both are back.
    EXPECT_TRUE(view.refresh_inhibited());
    for (QWidget* w : view.open_only_widgets()) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    settle();
    EXPECT_TRUE(log->has(logging::INFO, "Write access table: Succedded"));
    EXPECT_FALSE(view.refresh_inhibited());
    for (QWidget* w : view.open_only_widgets()) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

}  // namespace
