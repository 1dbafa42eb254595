// The Ri-ZE bootloader panel programming both processors of the simulated
// Ri-ZE 2.x, and of the 1.x where the two generations share a case.
#include "tests/gui_tools/tools_fixture.h"

#include "devices/device.h"
#include "gui/tools/boot_widget.h"
#include "gui/tools/transfer_progress.h"
#include "sim/hex_record.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <tuple>

namespace {

using gui::field_colour;
using gui::boot_widget::BootWidget;
using tools_test::ToolsTest;

// Ends every line with a newline, the last one included, so an empty list gives an empty text and
// N lines give N newlines.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Fixture that starts one simulated device per test, with kind() choosing its generation, and
// builds bootloader panels on the fixture's bridge and choosers. `chosen` holds the answer the
// next chooser gives; the cancelled case further down sets it to an empty string.
class IpBootWidgetTest : public ToolsTest {
protected:
    // The simulated generation.
    virtual std::string kind() const { return "rize2"; }

    // The base SetUp runs first so the fixture's bridge and folder exist before the device is
    // started. The two firmware images are built after it, one per processor, and stay the same
    // for the whole test.
    void SetUp() override {
        ToolsTest::SetUp();
        sim::Options options;
        options.kind = kind();
        // The driver's waits are shortened; HT follows at once.
        options.ht_start_time = std::chrono::milliseconds(0);
        options.ht_switch_time = std::chrono::milliseconds(0);
        options.ht_record_time = std::chrono::milliseconds(0);
        start_device(options);
        bt_firmware = sim::make_firmware_hex(2048, 0x8000, 3);
        ht_firmware = sim::make_firmware_hex(1024, 0x4000, 4);
    }

    // Only the "factory" configuration gets the debug frame, as the first test checks; "customer"
    // and "trovik" get none.
    std::unique_ptr<BootWidget> make_panel(const std::string& config = "customer") {
        return std::make_unique<BootWidget>(nullptr, bridge(), "Bootloader", config, choosers());
    }

    // Writes the lines into a file under the fixture's folder and returns its path as text, so the
    // same path can be handed to a chooser.
    std::string put(const std::string& name, const std::vector<std::string>& lines) {
        return write_file(name, joined(lines)).string();
    }
    // The path goes into `chosen` before the load is triggered, so the load sees this file; the HT
    // helper below keeps the same order.
    void choose_bt(BootWidget& panel, const std::string& name, const std::vector<std::string>& lines) {
        chosen = {QString::fromStdString(put(name, lines))};
        panel.bt_load_file();
    }
    void choose_ht(BootWidget& panel, const std::string& name, const std::vector<std::string>& lines) {
        chosen = {QString::fromStdString(put(name, lines))};
        panel.ht_load_file();
    }
    // Where the link first sent `command` (a coil write), from `from` on; npos: never.
    std::size_t sent_at(const std::string& command, std::size_t from = 0) {
        // If several commands share the name, the last one in the list wins, because the loop does
        // not stop at a match.
        const devices::Cmd* cmd = nullptr;
        for (const devices::Cmd& c : device().cmd_list)
            if (c.name == command) cmd = &c;
        if (!cmd) {
            ADD_FAILURE() << "no command " << command;
            return std::string::npos;
        }
        // A Modbus coil write (function 5) carries 0xFF00 for ON and 0 for OFF, so the value to
        // look for follows the command's state.
        const int value = cmd->state == "ON" ? 0xFF00 : 0;
        const std::vector<trov_modbus::Bytes> sent = sent_frames();
        for (std::size_t i = from; i < sent.size(); ++i) {
            const trov_modbus::Bytes& f = sent[i];
            // Matches function 5, the coil address in bytes 2–3 and the value in bytes 4–5, each
            // read big-endian; frames shorter than six bytes are skipped. The returned index can
            // be passed back as `from` to look for a later command.
            if (f.size() >= 6 && f[1] == 5 && (f[2] << 8 | f[3]) == cmd->address && (f[4] << 8 | f[5]) == value)
                return i;
        }
        return std::string::npos;
    }
    // Every try of the `record`th firmware record sent to `line` (BT's or
    // HT's) goes unanswered, in the middle of the transfer.
    void silence_record(int line, int record) {
        // The counter is shared by every copy of the callback and outlives this call. It counts
        // only block writes (function 16) to `line`, and because it keeps rising, the fault is
        // injected once, when it reaches `record`: on the 22nd such write for record 22.
        auto seen = std::make_shared<int>(0);
        when_received([this, line, record, seen](const std::string& frame) {
            if (tools_test::function_of(frame) == 16 && tools_test::address_in(frame) == line && ++*seen == record)
                simulator().inject({.kind = sim::FaultKind::silent, .count = 5});
        });
    }

    std::vector<std::string> bt_firmware;
    std::vector<std::string> ht_firmware;
};

// Defaults before any file is chosen: fast programming on, both program buttons off, both entries
// showing their prompt.
TEST_F(IpBootWidgetTest, StartsWithFastProgramingAndNoFile) {
    auto panel = make_panel();
    EXPECT_TRUE(panel->fast_box()->isChecked());
    EXPECT_FALSE(panel->bt_prog_button()->isEnabled());
    EXPECT_FALSE(panel->ht_prog_button()->isEnabled());
    EXPECT_EQ(panel->bt_entry()->text(), "Double clic to select a file");
    EXPECT_EQ(panel->dir_entry()->text(), "Double clic to select a folder");
    EXPECT_EQ(panel->debug_frame(), nullptr);
    EXPECT_EQ(make_panel("trovik")->debug_frame(), nullptr);
    auto factory = make_panel("factory");
    ASSERT_NE(factory->debug_frame(), nullptr);
    std::vector<QString> labels;
    for (QPushButton* b : factory->debug_buttons()) labels.push_back(b->text());
    EXPECT_EQ(labels, (std::vector<QString>{"BT invoke boot", "BT start App", "Start HT", "Stop HT", "HT start boot",
                                            "HT start App"}));
}

// Each refused case comes after a good BT file, so it also shows that a refusal drops the row's
// earlier file. The HT row then shows the same name rule with the other tag.
TEST_F(IpBootWidgetTest, EachRowAcceptsOnlyItsOwnCompleteFile) {
    auto panel = make_panel();
    std::vector<std::string> corrupt = bt_firmware;
    // Flips the last character of the eighth line between '0' and '1', so one line changes and the
    // rest stay intact.
    corrupt[7].back() = corrupt[7].back() == '0' ? '1' : '0';
    const std::vector<std::string> truncated(bt_firmware.begin(), bt_firmware.begin() + 50);
    // Snapshot of the requests seen, so the last check can prove that choosing files sends
    // nothing.
    const auto seen = simulator().requests_seen();

    choose_bt(*panel, "VuVO_ZU_2.10.hex", bt_firmware);
    EXPECT_TRUE(panel->bt_prog_button()->isEnabled());
    EXPECT_EQ(field_colour(panel->bt_entry()), "greenyellow");
    EXPECT_TRUE(log->has(logging::INFO, "BT firmware loaded: VuVO_ZU_2.10.hex"));

    const struct {
        std::string name;
        std::vector<std::string> lines;
        std::string line;  // logged
    } refused[] = {
        {"ReVA_ZE_2.10.hex", bt_firmware, "Loaded filename does not match (shall contains VuVO_ZU)"},
        {"VuVO_ZU_corrupt.hex", corrupt, "Failed to load BT file: "},
        {"VuVO_ZU_cut.hex", truncated, "Failed to load BT file: "},
    };
    for (const auto& c : refused) {
        choose_bt(*panel, c.name, c.lines);
        EXPECT_FALSE(panel->bt_prog_button()->isEnabled()) << c.name;
        EXPECT_EQ(field_colour(panel->bt_entry()), "red") << c.name;
        EXPECT_EQ(panel->bt_entry()->text(), "Double clic to select a file") << c.name;
        // The level is not pinned: a match at either WARNING or ERROR passes.
        EXPECT_TRUE(log->has_containing(logging::WARNING, c.line) || log->has_containing(logging::ERROR, c.line))
            << c.name;
    }
    choose_ht(*panel, "VuVO_ZU_2.10.hex", ht_firmware);
    EXPECT_TRUE(log->has(logging::WARNING, "Loaded filename does not match (shall contains ReVA_ZE)"));
    choose_ht(*panel, "ReVA_ZE_2.10.hex", ht_firmware);
    EXPECT_TRUE(panel->ht_prog_button()->isEnabled());
    EXPECT_EQ(simulator().requests_seen(), seen) << "nothing is sent while files are chosen";
}

TEST_F(IpBootWidgetTest, FolderChoiceResetsBothRowsThenFindsOneFileOfEach) {
    auto panel = make_panel();
    // The HT row is loaded first so the folder choice can be seen to reset it.
    choose_ht(*panel, "ReVA_ZE_old.hex", ht_firmware);
    ASSERT_TRUE(panel->ht_prog_button()->isEnabled());

    put("fw/VuVO_ZU_2.10.hex", bt_firmware);
    put("fw/ReVA_ZE_2.10.HEX", ht_firmware);  // the extension must be lower case
    chosen = {QString::fromStdString((temp_dir / "fw").string())};
    panel->onclick_load_directory();
    // With the upper-case extension skipped, only the BT file is found. The folder field turns
    // yellow and the HT row goes back to its white, empty state.
    EXPECT_EQ(field_colour(panel->dir_entry()), "yellow");
    EXPECT_TRUE(log->has(logging::WARNING, "Only BT firmware file found"));
    EXPECT_TRUE(panel->bt_prog_button()->isEnabled());
    EXPECT_FALSE(panel->ht_prog_button()->isEnabled());
    EXPECT_EQ(panel->ht_entry()->text(), "Double clic to select a file");
    EXPECT_EQ(field_colour(panel->ht_entry()), "white");

    // Adding a lower-case HT file in a sub-folder makes the scan find both files, so the search
    // reaches below the chosen folder.
    put("fw/sub/ReVA_ZE_2.11.hex", ht_firmware);
    chosen = {QString::fromStdString((temp_dir / "fw").string())};
    panel->onclick_load_directory();
    EXPECT_EQ(field_colour(panel->dir_entry()), "greenyellow");
    EXPECT_EQ(panel->ht_lines().size(), ht_firmware.size());

    chosen = {QString()};  // cancelled
    panel->onclick_load_directory();
    // An empty answer leaves the folder field and both rows as they were.
    EXPECT_EQ(field_colour(panel->dir_entry()), "greenyellow");
    EXPECT_TRUE(panel->ht_prog_button()->isEnabled());
}

// (generation, fast programming)
class IpBootProgramming : public IpBootWidgetTest, public testing::WithParamInterface<std::tuple<std::string, bool>> {
protected:
    // kind() comes from the first tuple member, so SetUp starts the generation named by the
    // parameter.
    std::string kind() const override { return std::get<0>(GetParam()); }
    bool fast() const { return std::get<1>(GetParam()); }
};

TEST_P(IpBootProgramming, BothProcessorsGetTheirImages) {
    auto panel = make_panel();
    panel->fast_box()->setChecked(fast());
    choose_bt(*panel, "VuVO_ZU_2.10.hex", bt_firmware);
    choose_ht(*panel, "ReVA_ZE_2.10.hex", ht_firmware);

    // Nothing that could start another exchange is reachable during a run.
    std::vector<bool> reachable;
    // On each step of the progress bar, records whether any control that could start another run
    // is enabled. The checks at the end want at least one step recorded and every entry false.
    QObject::connect(panel->progress()->bar(), &QProgressBar::valueChanged, [&] {
        reachable.push_back(panel->bt_prog_button()->isEnabled() || panel->ht_prog_button()->isEnabled() ||
                            panel->fast_box()->isEnabled() || panel->dir_entry()->isEnabled() ||
                            panel->bt_entry()->isEnabled());
    });

    panel->bt_program();
    settle();
    EXPECT_EQ(simulator().program_image(sim::Processor::bt), sim::image_from_hex_lines(bt_firmware));
    EXPECT_TRUE(log->has(logging::INFO, "Start BT programming operation"));
    EXPECT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));
    EXPECT_EQ(log->last(), "[Events]");

    // Cleared so the HT checks below see only the HT run's messages.
    log->clear();
    panel->ht_program();
    settle();
    EXPECT_EQ(simulator().program_image(sim::Processor::ht), sim::image_from_hex_lines(ht_firmware));
    EXPECT_TRUE(simulator().program_valid(sim::Processor::ht));
    EXPECT_TRUE(log->has(logging::INFO, "Progamming operation succeeded"));
    EXPECT_TRUE(log->has(logging::INFO, "Exit HT bootloader"));
    EXPECT_TRUE(log->has_containing(logging::INFO, "Now running: RiZE"));
    EXPECT_TRUE(log->has_containing(logging::INFO, "Now running: ReVA_ZE"));
    // The high-speed message appears exactly when fast programming is checked.
    EXPECT_EQ(log->has(logging::INFO, "Turn flash device to high speed with aggressive Modbus timings"), fast());
    EXPECT_EQ(log->last(), "[Events]");

    EXPECT_FALSE(simulator().in_bootloader());
    EXPECT_TRUE(held_while_running());
    // Whatever the speed, the link ends at 19200.
    EXPECT_EQ(link_rate(), 19200);
    EXPECT_FALSE(reachable.empty());
    EXPECT_TRUE(std::none_of(reachable.begin(), reachable.end(), [](bool b) { return b; }));
    EXPECT_TRUE(panel->bt_prog_button()->isEnabled());
    EXPECT_TRUE(panel->ht_prog_button()->isEnabled());
    // The bar ends at the HT image's line count, one step per record.
    EXPECT_EQ(panel->progress()->bar()->value(), static_cast<int>(ht_firmware.size()));
}

// Four runs, each generation with fast and with normal programming, named like "rize2_Fast" or
// "rize1_Normal".
INSTANTIATE_TEST_SUITE_P(KindsAndSpeeds, IpBootProgramming,
                         testing::Combine(testing::Values("rize2", "rize1"), testing::Bool()), [](const auto& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_Fast" : "_Normal");
                         });

class IpBootOnEachKind : public IpBootWidgetTest, public testing::WithParamInterface<std::string> {
protected:
    std::string kind() const override { return GetParam(); }
};

TEST_P(IpBootOnEachKind, FailedHtRunAtHighSpeedResetsTheDeviceAndTheLink) {
    reconnect(0.05);
    auto panel = make_panel();
    choose_ht(*panel, "ReVA_ZE_2.10.hex", ht_firmware);
    // Five requests of the fast transfer go unanswered: every try of one record.
    silence_record(devices::HT_HEX_LINE_ADDR, 22);
    panel->ht_program();
    settle();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Programming operation failed: Record "));
    EXPECT_TRUE(panel->progress()->label()->text().startsWith("failed at "));
    EXPECT_TRUE(log->has(logging::DEBUG, "Try to reset the device..."));
    EXPECT_TRUE(log->has(logging::DEBUG, "Turn client to 19200bps"));
    // RESET must have been sent, and the search for APP starts at RESET's index, so APP counts
    // only if it comes at or after it.
    const std::size_t reset = sent_at("RESET");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_NE(sent_at("APP", reset), std::string::npos) << "APP after RESET";
    EXPECT_EQ(log->last(), "[Events]");
    EXPECT_TRUE(held_while_running());
    EXPECT_EQ(link_rate(), 19200);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IpBootOnEachKind, testing::Values("rize2", "rize1"),
                         [](const auto& info) { return info.param; });

// The same failure on the BT side ends with an error logged and the link back at 19200.
TEST_F(IpBootWidgetTest, FailedBtRunAtHighSpeedBringsTheLinkBack) {
    reconnect(0.05);
    auto panel = make_panel();
    choose_bt(*panel, "VuVO_ZU_2.10.hex", bt_firmware);
    silence_record(devices::BT_HEX_LINE_ADDR, 22);
    panel->bt_program();
    settle();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Programming operation failed: "));
    EXPECT_EQ(log->last(), "[Events]");
    EXPECT_EQ(link_rate(), 19200);
}

TEST_F(IpBootWidgetTest, HtThatNeverEntersItsBootloaderIsNotErased) {
    // Builds its own device in place of the one SetUp started, with no_ht set so the HT side never
    // enters its bootloader.
    sim::Options options;
    options.kind = "rize2";
    options.no_ht = true;
    options.ht_start_time = std::chrono::milliseconds(0);
    options.ht_switch_time = std::chrono::milliseconds(0);
    start_device(options);
    auto panel = make_panel();
    choose_ht(*panel, "ReVA_ZE_2.10.hex", ht_firmware);
    // The image is taken before the run so the test can show the failed run left it untouched.
    const sim::ProgramImage before = simulator().program_image(sim::Processor::ht);
    panel->ht_program();
    settle();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Programming operation failed: "));
    EXPECT_EQ(simulator().program_image(sim::Processor::ht), before);
    // The erase coil is never written, so the run stops before any erase.
    EXPECT_EQ(sent_at("HT_ERASE_NVPM"), std::string::npos);
}

TEST_F(IpBootWidgetTest, DebugButtonsDriveBothProcessors) {
    auto panel = make_panel("factory");
    // Clicks every debug button that has the label, then lets the job finish before the next
    // check.
    const auto click = [&](const QString& label) {
        for (QPushButton* b : panel->debug_buttons())
            if (b->text() == label) b->click();
        settle();
    };
    click("BT invoke boot");
    EXPECT_TRUE(log->has(logging::INFO, "Invoke bootloader Done"));
    EXPECT_TRUE(simulator().in_bootloader());
    click("Start HT");
    EXPECT_TRUE(log->has(logging::INFO, "HT side started Done"));
    click("HT start boot");
    EXPECT_TRUE(log->has(logging::INFO, "HT bootloader launched"));
    click("Stop HT");
    EXPECT_TRUE(log->has(logging::INFO, "HT side stopped"));
    click("BT start App");
    EXPECT_TRUE(log->has(logging::INFO, "BT application started"));
    EXPECT_FALSE(simulator().in_bootloader());
    const std::vector<bool> held = holding_at_job_lines();
    EXPECT_TRUE(std::none_of(held.begin(), held.end(), [](bool h) { return h; })) << "the debug commands hold nothing";
}

}  // namespace
