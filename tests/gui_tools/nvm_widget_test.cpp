// The counter memory viewer against the simulated Ze-DAD's counter areas.
#include "tests/gui_tools/tools_fixture.h"

#include "configs/json_file.h"
#include "gui/tools/nvm_widget.h"

#include <QLineEdit>
#include <QPushButton>

#include <set>
#include <sstream>

namespace {

using gui::field_colour;
using gui::NvmWidget;
using tools_test::ToolsTest;

// Register address of area 0's first word; area a's eight words follow at counters_base + a * 8,
// so area 5 starts at 4096 + 40 = 4136.
constexpr std::uint16_t counters_base = 4096;
const std::array<std::uint16_t, 8> worked_example = {34465, 1, 34466, 1, 34467, 1, 1842, 21992};

class NvmWidgetTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        start_device();
    }
    // Writes one area's eight words straight into the simulator's holding registers, so the viewer
    // has to read them back over the link.
    void put_area(int area, const std::array<std::uint16_t, 8>& words) {
        for (int w = 0; w < 8; ++w)
            simulator().set_holding_register(static_cast<std::uint16_t>(counters_base + area * 8 + w),
                                             words[static_cast<std::size_t>(w)]);
    }
    // Fills every area with 65535 in all eight words; the loop below expects such areas to show
    // "Empty" on grey.
    void erase_all() {
        for (int a = 0; a < devices::nb_areas; ++a)
            put_area(a, {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535});
    }
    // A fresh viewer has no parent window, so the test's unique_ptr owns it.
    std::unique_ptr<NvmWidget> make_viewer() {
        return std::make_unique<NvmWidget>(nullptr, bridge(), "NVPM view", choosers());
    }
    // The six texts and the colours of one area's column.
    static std::vector<std::string> texts(const NvmWidget& v, int area) {
        std::vector<std::string> t;
        for (int r = 0; r < NvmWidget::rows; ++r) t.push_back(v.field(area, r)->text().toStdString());
        return t;
    }
    static std::set<QString> colours(const NvmWidget& v, int area) {
        std::set<QString> c;
        for (int r = 0; r < NvmWidget::rows; ++r) c.insert(field_colour(v.field(area, r)));
        return c;
    }
};

TEST_F(NvmWidgetTest, EachAreaShowsItsNumbersOnTheColourOfItsState) {
    erase_all();
    // Area 70 differs from area 5 only in its last word, and only area 70 must come out red and
    // "corrupt".
    put_area(5, worked_example);
    std::array<std::uint16_t, 8> damaged = worked_example;
    damaged[7] = 1;
    put_area(70, damaged);
    auto viewer = make_viewer();
    // Untouched fields keep their row's background.
    EXPECT_EQ(field_colour(viewer->field(0, 0)), "lightgrey");
    EXPECT_EQ(field_colour(viewer->field(0, 1)), "white");
    EXPECT_FALSE(viewer->export_button()->isEnabled());

    // The read is posted as a job, so the button is checked before settle() lets that job run.
    viewer->on_click_read();
    // Held from the click: no other tool's job meanwhile.
    EXPECT_FALSE(viewer->read_button()->isEnabled());
    settle();
    const std::vector<std::string> example_texts = {"100001", "100002", "100003", "7°C", "50°C", "21992"};
    EXPECT_EQ(texts(*viewer, 5), example_texts);
    EXPECT_EQ(colours(*viewer, 5), std::set<QString>{"greenyellow"});
    std::vector<std::string> damaged_texts = example_texts;
    damaged_texts[5] = "1";
    EXPECT_EQ(texts(*viewer, 70), damaged_texts);
    EXPECT_EQ(colours(*viewer, 70), std::set<QString>{"red"});
    // Areas next to the two filled ones, plus the first and the last, must stay empty.
    for (int area : {0, 4, 6, 69, 127}) {
        EXPECT_EQ(texts(*viewer, area), std::vector<std::string>(6, "Empty")) << area;
        EXPECT_EQ(colours(*viewer, area), std::set<QString>{"grey"}) << area;
    }
    // Once the read is over, the session no longer holds the windows and the read button works
    // again.
    EXPECT_FALSE(state().holding);
    EXPECT_TRUE(viewer->read_button()->isEnabled());

    // The export holds what was read, in the command line's CSV layout.
    const auto csv = temp_dir / "counters.csv";
    // The file dialog's answer comes from chosen, so no dialog opens.
    chosen = {QString::fromStdString(csv.string())};
    ASSERT_TRUE(viewer->export_button()->isEnabled());
    viewer->on_click_export();
    std::istringstream in(configs::read_text_file(csv.string()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One header line plus one line per area, 0 to 127; line n describes area n - 1.
    ASSERT_EQ(lines.size(), 129u);
    EXPECT_EQ(lines[0], "area,start count,time count,flash count,min,max,CRC,state");
    EXPECT_EQ(lines[1], "0,,,,,,,empty");
    EXPECT_EQ(lines[6], "5,100001,100002,100003,7,50,21992,valid");
    EXPECT_EQ(lines[71], "70,100001,100002,100003,7,50,1,corrupt");
}

TEST_F(NvmWidgetTest, AClosedPortShowsErrorEverywhereAndGivesTheWindowsBack) {
    auto viewer = make_viewer();
    // Queues a job that closes the port ahead of the viewer's read, so every packet of that read
    // fails.
    run(session::Use::read, [](session::JobContext& ctx) { ctx.close_port(); });
    viewer->on_click_read();
    settle();
    for (int area : {0, 31, 64, 127}) {
        EXPECT_EQ(texts(*viewer, area), std::vector<std::string>(6, "Error")) << area;
        EXPECT_EQ(colours(*viewer, area), std::set<QString>{"purple"}) << area;
    }
    // Each failed packet logs one error; the count only holds if all 16 of them fail.
    int failed_packets = 0;
    for (const auto& line : log->lines())
        failed_packets +=
            line.level == logging::ERROR && line.message.starts_with("Modbus read registers fail for paquet");
    EXPECT_EQ(failed_packets, 16);
    EXPECT_TRUE(held_while_running());
    EXPECT_TRUE(viewer->read_button()->isEnabled());
}

TEST_F(NvmWidgetTest, ACancelledOrFailedExportWritesNothing) {
    auto viewer = make_viewer();
    viewer->on_click_read();
    settle();
    // An empty name acts as a cancelled dialog, and a path in a missing folder makes the write
    // fail.
    chosen = {QString()};
    viewer->on_click_export();
    chosen = {QString::fromStdString((temp_dir / "no_such_folder" / "counters.csv").string())};
    viewer->on_click_export();
    EXPECT_TRUE(log->has_containing(logging::ERROR, "Export to file failed: "));
    // The check also needs the fixture to leave nothing else in temp_dir.
    EXPECT_TRUE(std::filesystem::is_empty(temp_dir));
}

}  // namespace
