// The bootloader panel programming the simulated device.
#include "tests/gui_tools/tools_fixture.h"

#include "gui/tools/boot_widget_LED.h"
#include "sim/hex_record.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <fstream>

namespace {

using gui::field_colour;
using tools_test::ToolsTest;

// Each line is followed by a newline, so a file of N records holds N newline-ended lines; an empty
// list gives an empty file.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

class BootWidgetTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
        // One firmware image is built for each test and shared by its cases.
        firmware = sim::make_firmware_hex(4096, 0x8000);
    }

    // The config string selects the release the panel is built for; the default is "customer".
    std::unique_ptr<gui::boot_widget_LED::BootWidget> make_panel(const std::string& config = "customer") {
        return std::make_unique<gui::boot_widget_LED::BootWidget>(nullptr, bridge(), "Bootloader", config, choosers());
    }

    // Chooses a file holding `lines` under `name`.
    void choose(gui::boot_widget_LED::BootWidget& panel, const std::string& name,
                const std::vector<std::string>& lines) {
        // The lines are written to a file in the temp directory, and the chooser is primed to
        // answer with its path. bt_load_file then reads the file through that chooser.
        chosen = {QString::fromStdString(write_file(name, joined(lines)).string())};
        panel.bt_load_file();
    }

    std::vector<std::string> firmware;
};

TEST_F(BootWidgetTest, FileNameDecidesWhetherProgramIsOffered) {
    auto panel = make_panel();
    EXPECT_EQ(panel->progress_bar()->text(), "") << "no record count before a file is chosen";
    struct Case {
        std::string name;
        bool accepted;
    };
    // As these cases show, the name must contain "Do-DOR-Izaz" in exactly that case. It may sit
    // anywhere, including after a folder or a prefix, while a lower-case or unrelated name is
    // refused.
    const Case cases[] = {
        {"v1/Do-DOR-Izaz_v1.hex", true},
        {"do-dor-izaz.hex", false},
        {"ZeDAD-Proc.hex", false},
        {"release Do-DOR-Izaz.hex", true},
    };
    for (const Case& c : cases) {
        log->clear();
        choose(*panel, c.name, firmware);
        EXPECT_EQ(panel->program_button()->isEnabled(), c.accepted) << c.name;
        EXPECT_EQ(field_colour(panel->file_entry()), c.accepted ? "greenyellow" : "red") << c.name;
        EXPECT_EQ(log->has(logging::WARNING, "Loaded filename does not match (shall contains Do-DOR-Izaz)"),
                  !c.accepted)
            << c.name;
        // A refused file leaves no name behind, nor the lines of an earlier file.
        if (c.accepted) {
            EXPECT_TRUE(panel->file_entry()->text().endsWith(QString::fromStdString(c.name))) << c.name;
            // Before programming, the count reads "0 / N records", where N is the number of lines
            // in the chosen file.
            EXPECT_EQ(panel->progress_bar()->text(), QString("0 / %1 records").arg(static_cast<int>(firmware.size())))
                << c.name;
        } else {
            EXPECT_EQ(panel->file_entry()->text(), "Double clic to select a file") << c.name;
            EXPECT_TRUE(panel->bt_lines().empty()) << c.name;
        }
    }
    // An accepted file again brings its own lines.
    std::vector<std::string> other = sim::make_firmware_hex(64);
    choose(*panel, "Do-DOR-Izaz_v2.hex", other);
    EXPECT_TRUE(panel->program_button()->isEnabled());
    ASSERT_EQ(panel->bt_lines().size(), other.size());
    EXPECT_EQ(panel->bt_lines().front(), other.front() + "\n");
}

TEST_F(BootWidgetTest, CancelledChooserChangesNothing) {
    auto panel = make_panel();
    choose(*panel, "Do-DOR-Izaz.hex", firmware);
    const QString before = panel->file_entry()->text();
    // An empty answer means the chooser was cancelled, so the earlier name and the enabled Program
    // button must stay.
    chosen = {QString()};
    panel->bt_load_file();
    EXPECT_EQ(panel->file_entry()->text(), before);
    EXPECT_TRUE(panel->program_button()->isEnabled());
}

TEST_F(BootWidgetTest, CorruptFileIsRefusedBeforeAnythingIsSent) {
    std::vector<std::string> bad_checksum = firmware;
    // The last character of record 10 is swapped between '0' and '1', so it always differs from
    // what it was and its checksum no longer matches.
    bad_checksum[10].back() = bad_checksum[10].back() == '0' ? '1' : '0';
    std::vector<std::string> not_hex = firmware;
    // Index 9 is set to 'G', which is not a hex digit.
    not_hex[3][9] = 'G';
    // Only the first 100 records are kept, so the file stops short.
    const std::vector<std::string> truncated(firmware.begin(), firmware.begin() + 100);

    for (const auto& lines : {bad_checksum, not_hex, truncated}) {
        // A new panel for each bad file keeps state from an earlier file out of the result. An
        // unchanged requests_seen shows the file was refused before anything reached the device.
        auto panel = make_panel();
        const auto seen = simulator().requests_seen();
        log->clear();
        choose(*panel, "Do-DOR-Izaz.hex", lines);
        EXPECT_FALSE(panel->program_button()->isEnabled());
        EXPECT_EQ(field_colour(panel->file_entry()), "red");
        EXPECT_TRUE(log->has_containing(logging::ERROR, "Firmware file refused: "));
        EXPECT_EQ(simulator().requests_seen(), seen);
    }
}

// The parameter sets the quick box, and the instantiation below names the two runs "Normal" and
// "Quick".
class BootProgramming : public BootWidgetTest, public testing::WithParamInterface<bool> {};

TEST_P(BootProgramming, ImageInTheDeviceMatchesTheFile) {
    const bool quick = GetParam();
    auto panel = make_panel();
    choose(*panel, "Do-DOR-Izaz.hex", firmware);
    panel->quick_box()->setChecked(quick);
    panel->bt_program();
    // Held from the click: a second one would queue a second run.
    EXPECT_FALSE(panel->program_button()->isEnabled());
    EXPECT_FALSE(panel->quick_box()->isEnabled());
    settle();

    EXPECT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));
    EXPECT_EQ(log->has(logging::INFO, "Turn flash device to high speed with aggressive Modbus timings"), quick);
    // The image in the device must equal the one decoded from the same hex lines.
    EXPECT_EQ(simulator().program_image(), sim::image_from_hex_lines(firmware));
    EXPECT_TRUE(simulator().program_valid());
    EXPECT_FALSE(simulator().in_bootloader());  // APP was sent
    // At either speed, the link ends back at 19200.
    EXPECT_EQ(link_rate(), 19200);
    // The progress bar's maximum and final value both equal the record count.
    EXPECT_EQ(panel->progress_bar()->maximum(), static_cast<int>(firmware.size()));
    EXPECT_EQ(panel->progress_bar()->value(), static_cast<int>(firmware.size()));
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(panel->program_button()->isEnabled());
    EXPECT_TRUE(panel->quick_box()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Speeds, BootProgramming, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Quick" : "Normal"; });

TEST_F(BootWidgetTest, FailedRunStillSendsAppAndGivesTheWindowsBack) {
    reconnect(0.01);  // before the panel: it keeps the session it was given
    auto panel = make_panel();
    choose(*panel, "Do-DOR-Izaz.hex", firmware);
    // With the device silent, both the bootloader access and the closing APP fail. Both failures
    // are logged, and the controls are given back anyway.
    simulator().set_silent(true);
    panel->bt_program();
    settle();
    EXPECT_TRUE(log->has(logging::ERROR, "Programming operation failed: Failed to access device bootloader"));
    EXPECT_TRUE(log->has(logging::INFO, "Exit bootloader"));
    EXPECT_TRUE(log->has(logging::ERROR, "Failed to restart application: Failed to execute APP command"));
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(panel->program_button()->isEnabled());
}

TEST_F(BootWidgetTest, FailureAtHighSpeedBringsTheLinkBackToItsRate) {
    reconnect(0.02);  // before the panel: it keeps the session it was given
    auto panel = make_panel();
    choose(*panel, "Do-DOR-Izaz.hex", firmware);
    panel->quick_box()->setChecked(true);
    // The device goes quiet in the middle of the fast transfer.
    simulator().inject({.kind = sim::FaultKind::silent, .count = 30, .probability = 0.0});
    // A second fault is queued after the first, with a count of 0.
    simulator().inject({.kind = sim::FaultKind::silent, .count = 0});
    panel->bt_program();
    settle();
    ASSERT_TRUE(log->has(logging::INFO, "Turn flash device to high speed with aggressive Modbus timings"));
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Programming operation failed: "));
    EXPECT_TRUE(held_while_running());
    // Even after a failure at high speed, the link is brought back to 19200.
    EXPECT_EQ(link_rate(), 19200);
}

TEST_F(BootWidgetTest, DebugCommandsOnlyInTheInHouseRelease) {
    EXPECT_EQ(make_panel("customer")->debug_frame(), nullptr);
    EXPECT_EQ(make_panel("factory")->debug_frame(), nullptr);
    // Of the three configs tried, only "trovik" gets the debug frame.
    auto panel = make_panel("trovik");
    ASSERT_NE(panel->debug_frame(), nullptr);

    panel->invoke_bootloader();
    settle();
    EXPECT_TRUE(log->has(logging::INFO, "Invoke bootloader Done"));
    EXPECT_TRUE(simulator().in_bootloader());
    // The device now runs its bootloader: the session checks it again first.
    panel->start_app();
    settle();
    EXPECT_TRUE(log->has(logging::INFO, "Application started"));
    EXPECT_FALSE(simulator().in_bootloader());
    // None of the job lines of the debug commands may be recorded as holding.
    const std::vector<bool> held = holding_at_job_lines();
    EXPECT_TRUE(std::none_of(held.begin(), held.end(), [](bool h) { return h; })) << "the debug commands hold nothing";
}

}  // namespace
