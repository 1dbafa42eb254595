// The Ri-ZE 1.x and Morvane builds' main windows offscreen against their
// simulated devices on a pseudo-terminal: a healthy device shows no red or
// darkorange field and every flag lamp has its place. How they fit the
// screen is window_fits_screen_test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "configs/selection.h"
#include "gui/main_window/flags_panel.h"
#include "gui/main_window/reg_view.h"
#include "gui/tools/seq_view.h"
#include "devices/mv_device.h"
#include "tests/procedures/instant_clock.h"
#include "gui/widgets/led_widget.h"
#include "gui/trends/trend_store.h"
#include "gui/widgets/value_field.h"
#include "view_fixture.h"

#include <QComboBox>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Each case pairs a build's configuration getter with the simulator kind it runs against and the
// window title that build must show. The getter is called only when a test runs, so no
// configuration is built while the cases are listed.
struct KindCase {
    const configs::Configuration& (*config)();
    const char* kind;
    const char* title;
};

// gtest prints a failing case by the module name of its configuration, not by the bytes of the
// struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.config().module; }

// Sets ht_start_time and ht_switch_time to zero, so the simulator spends no time in those phases
// before the window's first read.
sim::Options options_of(const char* kind) {
    sim::Options o;
    o.kind = kind;
    o.ht_start_time = o.ht_switch_time = std::chrono::milliseconds(0);
    return o;
}

class TubeKindView : public ViewTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // GetParam is already usable in the constructor, so ViewTest builds the simulator and the
    // window for this case's build before SetUp runs.
    TubeKindView() : ViewTest(GetParam().config(), options_of(GetParam().kind)) {}
};

TEST_P(TubeKindView, RefreshShowsAHealthyDeviceAndEveryFlagLamp) {
    EXPECT_EQ(view_->windowTitle().toStdString(), GetParam().title);
    open_port();
    view_->refresh();
    rows().on_click_read_all_rw();
    settle();
    const gui::SupervisionPanel& supervision = view_->supervision();
    // Bitfield registers have no value field, only lamps, so they are checked by lamp count. Every
    // other supervision row must be greenyellow: neither red nor darkorange.
    for (int i = 0; i < supervision.rows(); ++i) {
        const auto& reg = supervision.reg(i);
        SCOPED_TRACE(reg.name + " " + supervision.text(i));
        if (reg.pformat == "bitfield") {
            const configs::item* group = configs::flags_group(config_, reg.name);
            ASSERT_NE(group, nullptr);
            // The group is looked up by register name in the build's configuration. Its list
            // length is the number of lamps the panel must give this row.
            EXPECT_EQ(view_->flags().leds(i).size(), group->list.size()) << "a lamp for each flag of the group";
            continue;
        }
        ASSERT_NE(supervision.field(i), nullptr);
        EXPECT_EQ(supervision.field(i)->colour(), "greenyellow");
    }
    for (int i = 0; i < rows().rows(); ++i)
        EXPECT_EQ(rows().field(i)->colour(), "greenyellow") << rows().rw_register(i).name;
    // Lamps and labels share the bit index, so on collects the labels of lit lamps. A healthy
    // device has Ready lit and Failure dark.
    const auto& status = view_->flags().leds(ro_row_of("STATUS"));
    const std::vector<std::string> labels = view_->flags().labels(ro_row_of("STATUS"));
    std::vector<std::string> on;
    for (std::size_t b = 0; b < status.size(); ++b)
        if (status[b]->is_on()) on.push_back(labels[b]);
    EXPECT_NE(std::find(on.begin(), on.end(), "Ready"), on.end());
    EXPECT_EQ(std::find(on.begin(), on.end(), "Failure"), on.end());
    // Every build reaches its trends from the Controls frame, with a menu or without.
    ASSERT_NE(view_->trends_button(), nullptr);
    EXPECT_TRUE(view_->trends_button()->isVisibleTo(view_.get()));
    EXPECT_EQ(view_->trends().size(), 1u);
    EXPECT_FALSE(view_->trends().series().empty());
}

// The name generator appends each case's module to the test name, so a failure names the build.
INSTANTIATE_TEST_SUITE_P(
    Builds, TubeKindView,
    ::testing::Values(KindCase{configs::rize1_customer_config, "rize1", "Ri-ZE Service software v1.0"},
                      KindCase{configs::rize1_factory_config, "rize1", "Ri-ZE Factory software v1.0"},
                      KindCase{configs::morvane_customer_config, "morvane", "Morvane Service software v2.0"},
                      KindCase{configs::morvane_factory_config, "morvane", "Morvane Factory software v2.0"}),
    [](const auto& info) { return std::string(info.param.config().module); });

// The Ri-ZE 1.x MODE shows its plain number; its one part lets the register
// edit dialog offer the three modes by name.
class RiZE1ModeDialog : public ViewTest {
protected:
    RiZE1ModeDialog() : ViewTest(configs::rize1_customer_config(), options_of("rize1")) {}
};

TEST_F(RiZE1ModeDialog, OffersTheModesByNameAndWritesTheirNumber) {
    open_port();
    const int row = row_of("MODE");
    rows().on_click_R(row);
    settle();
    // MODE is shown as its plain number, "0", until the dialog turns it into a choice by name.
    EXPECT_EQ(rows().field(row)->text(), "0");
    QTest::mouseDClick(rows().field(row), Qt::LeftButton);
    auto* dialog = view_->findChild<gui::RegView*>();
    ASSERT_NE(dialog, nullptr);
    // Editor 0 is a combo box because the register has a single part.
    auto* modes = qobject_cast<QComboBox*>(dialog->editor(0));
    ASSERT_NE(modes, nullptr);
    QStringList texts;
    for (int i = 0; i < modes->count(); ++i) texts << modes->itemText(i);
    EXPECT_EQ(texts, (QStringList{"Fixed ftime", "Bursts", "Energy regulation"}));
    EXPECT_EQ(modes->currentText(), "Fixed ftime");
    // In Qt, setCurrentIndex never emits activated; only a user's choice does. The test emits it
    // itself so the dialog recomputes its compiled value.
    modes->setCurrentIndex(modes->findText("Bursts"));
    Q_EMIT modes->activated(modes->currentIndex());
    // "Bursts" is the second entry, at index 1, and 1 is the number the dialog compiles and on_ok
    // writes into the row.
    EXPECT_EQ(dialog->compiled_value(), 1);
    dialog->on_ok();
    EXPECT_EQ(rows().rw_value(row), 1);
}

// The characterisation sequence on the Morvane, whose tube reports whole
// joules: the curves rise in joules and the pauses follow them.
TEST(MorvaneSequence, CurvesInJoulesPacedByJoules) {
    sim::Options o = options_of("morvane");
    sim::Simulator simulator(o);
    simulator.start();
    gui_test::SessionHarness harness(configs::morvane_factory_config(), 0.3, configs::FACTORY_KEY);
    harness.open(simulator.slave_path());
    procedures_test::InstantClock clock;
    std::ostringstream out;
    // The InstantClock takes the place of real waiting: the sequence records each pause in
    // clock.delays, and the pause ends only when clock.step() is called.
    gui::SeqView view(nullptr, *harness.bridge, configs::FACTORY_KEY, {}, &clock, out);
    // Start 100, stop 400 and increment 100 give four steps (100, 200, 300, 400), which is why the
    // loop below runs at most four times.
    view.spin_box(gui::SeqView::start_ftime)->setValue(100);
    view.spin_box(gui::SeqView::stop_ftime)->setValue(400);
    view.spin_box(gui::SeqView::increment)->setValue(100);
    view.spin_box(gui::SeqView::max_energy)->setValue(60);
    view.start_button()->click();
    harness.settle();
    const auto ready = [&] {
        bool on = false;
        harness.run(session::Use::read, [&](session::JobContext& ctx) { on = ctx.device().get_flag("READY"); });
        return on;
    };
    // Before each step the loop waits up to 200 × 5 ms = 1 s for the device's READY flag, so the
    // clock moves on only once the device can take the next shot.
    for (int i = 0; i < 4 && clock.pending(); ++i) {
        for (int t = 0; t < 200 && !ready(); ++t) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clock.step();
        harness.settle();
    }
    ASSERT_NE(view.curve(155), nullptr);
    const QList<QPointF> curve = view.curve(155)->points();
    ASSERT_GE(curve.size(), 3);
    // A first point above 2.0 shows the values are whole joules; in hundredths of a joule it would
    // be far larger.
    EXPECT_GT(curve[0].y(), 2.0) << "joules, not hundredths of a joule";
    for (int i = 1; i < curve.size(); ++i) EXPECT_GT(curve[i].y(), curve[i - 1].y());
    // The first pause in milliseconds is 1000 × energy / 20 W. For example, a 3 J first point
    // gives 150 ms.
    EXPECT_EQ(clock.delays.front(), static_cast<long>(1000 * curve[0].y() / 20)) << "paced by its joules at 20 W";
    view.stop_button()->click();
    harness.settle();
    // Stopping the sequence leaves the simulator locked again.
    EXPECT_FALSE(simulator.unlocked());
}

}  // namespace
