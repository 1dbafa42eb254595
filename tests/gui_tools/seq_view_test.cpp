// The characterisation sequence window against the simulated Ri-ZE 2.x and
// its flash tube, its pauses passing at once; and against a device of
// another kind, which it must not sweep.
#include "tests/gui_tools/tools_fixture.h"
#include "tests/procedures/instant_clock.h"

#include "configs/json_file.h"
#include "gui/tools/seq_view.h"

#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <deque>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using gui::SeqView;
using procedures_test::InstantClock;
using tools_test::ToolsTest;

class SeqViewTest : public ToolsTest {
protected:
    static sim::Options options() {
        sim::Options o;
        o.kind = "rize2";
        o.ht_start_time = std::chrono::milliseconds(20);
        return o;
    }

    void SetUp() override {
        ToolsTest::SetUp();
        // Waits for READY before any test opens the window, so the point taken at START already
        // finds the bank charged.
        start_device(options(), 0.3);
        wait_ready();
    }
    void TearDown() override {
        // The view is reset first, so it is destroyed before ToolsTest::TearDown runs.
        view.reset();
        ToolsTest::TearDown();
    }

    // The points come due when the test's clock says; each runs as a job.
    void open(gui::FileChoosers choosers = {}) {
        // The window gets no parent, the fixture's bridge, configs::FACTORY_KEY, the choosers, the
        // test clock and `out`; the tests search `out` for lines such as "END\n" and the settings
        // error.
        view = std::make_unique<SeqView>(nullptr, bridge(), configs::FACTORY_KEY, std::move(choosers), &clock, out);
    }
    void settings(int start, int stop, int increment, int max_energy) {
        // The four spin boxes are set in this order; with 40, 200 and 40 the ftime points are 40,
        // 80, 120, 160 and 200, five per voltage.
        view->spin_box(SeqView::start_ftime)->setValue(start);
        view->spin_box(SeqView::stop_ftime)->setValue(stop);
        view->spin_box(SeqView::increment)->setValue(increment);
        view->spin_box(SeqView::max_energy)->setValue(max_energy);
    }
    // The tube flashes once its bank is charged; a real sweep's pauses give
    // the charger that time. Asked between two points, as the refresh reads.
    void wait_ready() {
        // Runs a read job on the session and copies the device's READY flag out through the
        // captured reference.
        const auto ready = [this] {
            bool flag = false;
            run(session::Use::read, [&](session::JobContext& ctx) { flag = ctx.device().get_flag("READY"); });
            return flag;
        };
        // At most 200 polls 2 ms apart, so about 0.4 s; on timeout it returns without failing, and
        // the next step goes ahead anyway.
        for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Lets up to `points` points come due, each shown before the next.
    void step(int points) {
        // Stops early once the clock has nothing pending, as after a stop; each point waits for
        // READY, fires through clock.step and is settled before the next one.
        for (int i = 0; i < points && clock.pending(); ++i) {
            wait_ready();
            clock.step();
            settle();
        }
    }
    // Reads MODE straight from the simulator's holding register, not through the session, so a
    // before and after comparison shows whether the run put it back.
    std::uint16_t mode() { return *simulator().holding_register(static_cast<std::uint16_t>(address_of("MODE"))); }

    // Nothing fires on its own: a sweep point is due only when step() advances this clock.
    InstantClock clock;
    std::ostringstream out;
    std::unique_ptr<SeqView> view;
};

TEST_F(SeqViewTest, CurvesGrowAsPointsComeInAndStopPutsTheDeviceBack) {
    const std::uint16_t mode_before = mode();
    open();
    EXPECT_EQ(view->windowTitle(), "Sequencies");
    EXPECT_FALSE(view->stop_button()->isEnabled());
    settings(40, 200, 40, 90);  // five points per voltage

    view->start_button()->click();
    EXPECT_FALSE(view->start_button()->isEnabled()) << "one run at a time";
    settle();
    EXPECT_TRUE(simulator().unlocked());
    EXPECT_FALSE(view->start_button()->isEnabled());
    EXPECT_TRUE(view->stop_button()->isEnabled());
    // START already took one point, as the restart below shows with its single point, so six steps
    // make seven: all five on the 155 curve and two on the 160 one.
    step(6);
    ASSERT_NE(view->curve(155), nullptr);
    ASSERT_NE(view->curve(160), nullptr);
    // No curve exists for a voltage the sweep has not reached.
    EXPECT_EQ(view->curve(164), nullptr);
    const QList<QPointF> first = view->curve(155)->points();
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first.front().x(), 40);
    EXPECT_EQ(first.back().x(), 200);
    // Within one voltage the energy rises strictly with ftime.
    for (int i = 1; i < first.size(); ++i) EXPECT_GT(first[i].y(), first[i - 1].y()) << first[i].x();
    EXPECT_EQ(view->curve(160)->points().size(), 2);
    EXPECT_TRUE(view->progress_label()->text().contains("Points done: 7"));
    EXPECT_TRUE(view->progress_label()->text().contains("Time left: about"));
    EXPECT_EQ(view->progress_bar()->value(), 7);
    // The bar's maximum counts every point of the whole run, far beyond the 7 taken so far.
    EXPECT_GT(view->progress_bar()->maximum(), 7 + 100);

    view->stop_button()->click();
    settle();
    // Stop leaves no point due, locks the device again and restores its MODE.
    EXPECT_FALSE(clock.pending());
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_EQ(mode(), mode_before);
    EXPECT_TRUE(view->start_button()->isEnabled());
    EXPECT_TRUE(view->progress_label()->text().contains("Stopped"));

    // START again: a new run from the first voltage, its curves drawn afresh.
    view->start_button()->click();
    settle();
    // The new run starts with no curves, so the 160 curve from the stopped run is gone.
    EXPECT_EQ(view->curve(160), nullptr);
    ASSERT_NE(view->curve(155), nullptr);
    EXPECT_EQ(view->curve(155)->points().size(), 1);
    view->stop_button()->click();
}

TEST_F(SeqViewTest, ClosingTheWindowEndsTheRunLocked) {
    const std::uint16_t mode_before = mode();
    open();
    settings(40, 200, 40, 90);
    view->start();
    settle();
    step(2);
    ASSERT_TRUE(simulator().unlocked());
    // Closing the window mid-run ends it just as Stop does, and the run writes "END" to `out`.
    view->close();
    settle();
    EXPECT_FALSE(clock.pending());
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_EQ(mode(), mode_before);
    EXPECT_NE(out.str().find("END\n"), std::string::npos);
}

TEST_F(SeqViewTest, SaveWritesTheListAndTheMatrixEachThroughItsDialog) {
    std::deque<QString> answers;
    gui::FileChoosers choosers;
    std::vector<QString> titles;
    std::vector<QString> proposed;
    // Records each dialog's title, filters and suffix, and its proposed name, then answers from
    // `answers` in order; an empty QString stands for a cancelled dialog.
    choosers.save_file = [&](QWidget*, const QString& title, const QString& filters, const QString& suffix,
                             const QString& name) {
        titles.push_back(title + " | " + filters + " | " + suffix);
        proposed.push_back(name);
        QString path = answers.front();
        answers.pop_front();
        return path;
    };
    open(choosers);
    const auto list = temp_dir / "list.csv";
    const auto matrix = temp_dir / "matrix.csv";

    // Before any START: the headers alone; a cancelled dialog skips its file only.
    answers = {QString(), QString::fromStdString(matrix.string())};
    view->save();
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_FALSE(log->has_containing(logging::INFO, "Sweep points saved"));
    EXPECT_TRUE(log->has(logging::INFO, "Sweep matrix saved to " + matrix.string()));
    // With no run yet the matrix file holds one line only: its first newline is its last
    // character.
    EXPECT_EQ(configs::read_text_file(matrix.string()).find('\n') + 1, configs::read_text_file(matrix.string()).size());
    EXPECT_EQ(titles, std::vector<QString>(2, "Save to a CVS file | CVS files (*.csv);;All files (*) | csv"));
    // One title for both: the proposed names say which file each dialog saves.
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_TRUE(proposed[0].endsWith(" points.csv")) << proposed[0].toStdString();
    EXPECT_TRUE(proposed[1].endsWith(" matrix.csv")) << proposed[1].toStdString();

    // With 40, 120 and 40 there are three points per voltage; START plus four steps gives five:
    // three at 155 and two at 160, so the list has a header and five rows.
    settings(40, 120, 40, 90);
    view->start();
    settle();
    step(4);
    view->stop();
    settle();
    answers = {QString::fromStdString(list.string()), QString::fromStdString(matrix.string())};
    view->save();
    EXPECT_TRUE(log->has(logging::INFO, "Sweep points saved to " + list.string()));
    std::istringstream in(configs::read_text_file(list.string()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "voltage, ftime, energy");
    EXPECT_EQ(lines[1].rfind("155 , 40 , ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("160 , 80 , ", 0), 0u);
    const std::string m = configs::read_text_file(matrix.string());
    // The matrix has a line starting with ftime 120.
    EXPECT_NE(m.find("\n120, "), std::string::npos);
}

TEST_F(SeqViewTest, ARefusedStartSendsNothingAndKeepsTheLastCurves) {
    open();
    settings(40, 120, 40, 90);
    view->start();
    settle();
    // START plus three steps gives four points: three on the 155 curve and one on the 160 curve.
    step(3);
    view->stop();
    settle();
    const auto requests = simulator().requests_seen();
    // A start ftime of 500 above a stop ftime of 400 is refused before any request goes out.
    settings(500, 400, 2, 90);
    view->start();
    settle();
    EXPECT_EQ(simulator().requests_seen(), requests);
    EXPECT_NE(out.str().find("ftime curve settings error\n"), std::string::npos);
    EXPECT_TRUE(view->start_button()->isEnabled());
    ASSERT_NE(view->curve(155), nullptr);
    EXPECT_EQ(view->curve(155)->points().size(), 3);
    EXPECT_EQ(view->curve(160)->points().size(), 1);
}

// A Ri-ZE 1.x behind a Ri-ZE 2.x build: START is refused by the session with
// the gate's line before the sweep sends anything, and the window says so.
class SeqViewOnAnotherKind : public SeqViewTest {
protected:
    // start_device and wait_ready are skipped; start_other_kind brings up the other kind of device
    // with the same options.
    void SetUp() override {
        ToolsTest::SetUp();
        start_other_kind(options());
    }
};

TEST_F(SeqViewOnAnotherKind, StartIsRefusedAndNothingIsWritten) {
    open();
    settings(40, 200, 40, 90);
    view->start_button()->click();
    settle();
    // other_kind_refusal is logged exactly once, and the label shows the same text after "Not
    // started: ".
    EXPECT_EQ(log->count(logging::ERROR, other_kind_refusal), 1);
    EXPECT_TRUE(received_writes().empty());
    EXPECT_FALSE(clock.pending());
    EXPECT_EQ(out.str(), "") << "the sweep never started";
    EXPECT_FALSE(view->running());
    EXPECT_TRUE(view->start_button()->isEnabled());
    EXPECT_FALSE(view->stop_button()->isEnabled());
    EXPECT_TRUE(view->progress_label()->text().contains(QString("Not started: ") + other_kind_refusal))
        << view->progress_label()->text().toStdString();
}

}  // namespace
