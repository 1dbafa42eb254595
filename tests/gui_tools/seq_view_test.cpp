// The characterisation sequence window against the simulated Ri-ZE 2.x and
// its flash tube, its pauses passing at once.
#include "tests/gui_tools/captured_log.h"
#include "tests/procedures/instant_clock.h"

#include "configs/json_file.h"
#include "devices/rize_device.h"
#include "gui/tools/seq_view.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <gtest/gtest.h>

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

constexpr std::uint16_t key = 0x3C5A;

class SeqViewTest : public ::testing::Test {
protected:
    static sim::Options options() {
        sim::Options o;
        o.kind = "rize2";
        o.factory_key = key;
        o.ht_start_time = std::chrono::milliseconds(20);
        return o;
    }

    SeqViewTest() : simulator(options()) {
        logging::logger().add_handler(log);
        simulator.start();
        link = std::make_unique<trov_modbus::Modbus>(simulator.slave_path(), 19200, 0.3);
        device = std::make_unique<devices::rize_device::RiZE>(link.get(), 1, key);
        wait_ready();
        char name[] = "/tmp/seq_view_XXXXXX";
        temp_dir = mkdtemp(name);
    }
    ~SeqViewTest() override {
        view.reset();
        logging::logger().remove_handler(log);
        std::filesystem::remove_all(temp_dir);
    }

    void open(gui::FileChoosers choosers = {}) {
        view = std::make_unique<SeqView>(nullptr, *device, key, std::move(choosers), &clock, out);
    }
    void settings(int start, int stop, int increment, int max_energy) {
        view->spin_box(SeqView::start_ftime)->setValue(start);
        view->spin_box(SeqView::stop_ftime)->setValue(stop);
        view->spin_box(SeqView::increment)->setValue(increment);
        view->spin_box(SeqView::max_energy)->setValue(max_energy);
    }
    // The tube flashes once its bank is charged; a real sweep's pauses give
    // the charger that time.
    void wait_ready() {
        for (int i = 0; i < 200 && !device->get_flag("READY"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void step(int points) {
        for (int i = 0; i < points && clock.pending(); ++i) {
            wait_ready();
            clock.step();
        }
    }
    std::uint16_t mode() const {
        return *simulator.holding_register(static_cast<std::uint16_t>(device->find_register("MODE").address));
    }

    sim::Simulator simulator;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::rize_device::RiZE> device;
    std::shared_ptr<tools_test::CapturedLog> log = std::make_shared<tools_test::CapturedLog>();
    InstantClock clock;
    std::ostringstream out;
    std::filesystem::path temp_dir;
    std::unique_ptr<SeqView> view;
};

TEST_F(SeqViewTest, CurvesGrowAsPointsComeInAndStopPutsTheDeviceBack) {
    const std::uint16_t mode_before = mode();
    open();
    EXPECT_EQ(view->windowTitle(), "Sequencies");
    EXPECT_FALSE(view->stop_button()->isEnabled());
    settings(40, 200, 40, 90);  // five points per voltage

    view->start_button()->click();
    EXPECT_TRUE(simulator.unlocked());
    EXPECT_FALSE(view->start_button()->isEnabled()) << "one run at a time";
    EXPECT_TRUE(view->stop_button()->isEnabled());
    step(6);
    ASSERT_NE(view->curve(155), nullptr);
    ASSERT_NE(view->curve(160), nullptr);
    EXPECT_EQ(view->curve(164), nullptr);
    const QList<QPointF> first = view->curve(155)->points();
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first.front().x(), 40);
    EXPECT_EQ(first.back().x(), 200);
    for (int i = 1; i < first.size(); ++i) EXPECT_GT(first[i].y(), first[i - 1].y()) << first[i].x();
    EXPECT_EQ(view->curve(160)->points().size(), 2);
    EXPECT_TRUE(view->progress_label()->text().contains("Points done: 7"));
    EXPECT_TRUE(view->progress_label()->text().contains("Time left: about"));
    EXPECT_EQ(view->progress_bar()->value(), 7);
    EXPECT_GT(view->progress_bar()->maximum(), 7 + 100);

    view->stop_button()->click();
    EXPECT_FALSE(clock.pending());
    EXPECT_FALSE(simulator.unlocked());
    EXPECT_EQ(mode(), mode_before);
    EXPECT_TRUE(view->start_button()->isEnabled());
    EXPECT_TRUE(view->progress_label()->text().contains("Stopped"));

    // START again: a new run from the first voltage, its curves drawn afresh.
    view->start_button()->click();
    EXPECT_EQ(view->curve(160), nullptr);
    EXPECT_EQ(view->curve(155)->points().size(), 1);
    view->stop_button()->click();
}

TEST_F(SeqViewTest, ClosingTheWindowEndsTheRunLocked) {
    const std::uint16_t mode_before = mode();
    open();
    settings(40, 200, 40, 90);
    view->start();
    step(2);
    ASSERT_TRUE(simulator.unlocked());
    view->close();
    EXPECT_FALSE(clock.pending());
    EXPECT_FALSE(simulator.unlocked());
    EXPECT_EQ(mode(), mode_before);
    EXPECT_NE(out.str().find("END\n"), std::string::npos);
}

TEST_F(SeqViewTest, SaveWritesTheListAndTheMatrixEachThroughItsDialog) {
    std::deque<QString> chosen;
    gui::FileChoosers choosers;
    std::vector<QString> titles;
    std::vector<QString> proposed;
    choosers.save_file = [&](QWidget*, const QString& title, const QString& filters, const QString& suffix,
                             const QString& name) {
        titles.push_back(title + " | " + filters + " | " + suffix);
        proposed.push_back(name);
        QString path = chosen.front();
        chosen.pop_front();
        return path;
    };
    open(choosers);
    const auto list = temp_dir / "list.csv";
    const auto matrix = temp_dir / "matrix.csv";

    // Before any START: the headers alone; a cancelled dialog skips its file only.
    chosen = {QString(), QString::fromStdString(matrix.string())};
    view->save();
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(configs::read_text_file(matrix.string()).find('\n') + 1, configs::read_text_file(matrix.string()).size());
    EXPECT_EQ(titles, std::vector<QString>(2, "Save to a CVS file | CVS files (*.csv);;All files (*) | csv"));
    // One title for both: the proposed names say which file each dialog saves.
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_TRUE(proposed[0].endsWith(" points.csv")) << proposed[0].toStdString();
    EXPECT_TRUE(proposed[1].endsWith(" matrix.csv")) << proposed[1].toStdString();

    settings(40, 120, 40, 90);
    view->start();
    step(4);
    view->stop();
    chosen = {QString::fromStdString(list.string()), QString::fromStdString(matrix.string())};
    view->save();
    std::istringstream in(configs::read_text_file(list.string()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "voltage, ftime, energy");
    EXPECT_EQ(lines[1].rfind("155 , 40 , ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("160 , 80 , ", 0), 0u);
    const std::string m = configs::read_text_file(matrix.string());
    EXPECT_NE(m.find("\n120, "), std::string::npos);
}

TEST_F(SeqViewTest, ARefusedStartSendsNothingAndKeepsTheLastCurves) {
    open();
    settings(40, 120, 40, 90);
    view->start();
    step(3);
    view->stop();
    const auto requests = simulator.requests_seen();
    settings(500, 400, 2, 90);
    view->start();
    EXPECT_EQ(simulator.requests_seen(), requests);
    EXPECT_NE(out.str().find("ftime curve settings error\n"), std::string::npos);
    EXPECT_TRUE(view->start_button()->isEnabled());
    ASSERT_NE(view->curve(155), nullptr);
    EXPECT_EQ(view->curve(155)->points().size(), 3);
    EXPECT_EQ(view->curve(160)->points().size(), 1);
}

}  // namespace
