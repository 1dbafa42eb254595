// The "Trends" window: reached from the main window's Controls frame, it
// draws what the refresh read from the simulated device; pause, zoom, the
// cursor and the export work on the history alone.
#include "view_fixture.h"

#include "gui/trends/trend_store.h"
#include "gui/trends/trends_window.h"
#include "procedures/register_lists.h"

#include <QChart>
#include <QFile>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <algorithm>

namespace {

// Fails the test on a missing label and returns 0 so it can go on.
std::size_t series_of(const gui::TrendStore& store, const std::string& label) {
    for (std::size_t i = 0; i < store.series().size(); ++i)
        if (store.series()[i].quantity.label == label) return i;
    ADD_FAILURE() << label;
    return 0;
}

using TrendsFromView = ViewTest;

TEST_F(TrendsFromView, ButtonOpensTheWindowThatDrawsAChosenRegisterAndExportsIt) {
    open_port();
    // Two refreshes read the block; the second after the input voltage sagged.
    sim_.set_holding_register(268, 24000);
    view_->refresh();
    // Each refresh is settled before the register changes, so the two samples hold 24000 and 21500
    // mV.
    settle();
    sim_.set_holding_register(268, 21500);
    view_->refresh();
    settle();
    ASSERT_EQ(view_->trends().size(), 2u);

    ASSERT_NE(view_->trends_button(), nullptr);
    QTest::mouseClick(view_->trends_button(), Qt::LeftButton);
    gui::TrendsWindow* window = view_->trends_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // A second click must not make a new window; the pointer stays the same.
    QTest::mouseClick(view_->trends_button(), Qt::LeftButton);
    EXPECT_EQ(view_->trends_window(), window) << "one window, brought to the front";

    const std::size_t volts = series_of(view_->trends(), "Input voltage");
    // List rows follow the store's series order, so the series index is also the row.
    QListWidgetItem* item = window->series_list()->item(static_cast<int>(volts));
    EXPECT_EQ(item->text(), "Input voltage (V)");
    // Checking the row is enough to draw it; only this series is on the chart.
    item->setCheckState(Qt::Checked);
    ASSERT_EQ(window->chart()->series().size(), 1);
    const auto drawn = window->drawn(volts);
    ASSERT_EQ(drawn.size(), 2u);
    // drawn gives (time, value) pairs; 24000 and 21500 mV read back as 24.0 and 21.5 V.
    EXPECT_DOUBLE_EQ(drawn[0].second, 24.0);
    EXPECT_DOUBLE_EQ(drawn[1].second, 21.5);

    // The next refresh reaches the open window.
    sim_.set_holding_register(268, 26000);
    view_->refresh();
    settle();
    // 26000 mV arrives as 26.0, the last drawn point, without reopening the window.
    EXPECT_DOUBLE_EQ(window->drawn(volts).back().second, 26.0);

    // Closing the port leaves the history to be read and exported.
    view_->com_widget()->on_click_com_close();
    settle();
    // Closing the port leaves the window enabled, so export still works on the history already
    // held.
    EXPECT_TRUE(window->isEnabled());
    QTemporaryDir dir;
    const QString path = dir.filePath("trends.csv");
    ASSERT_TRUE(window->export_to(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The header plus the three samples; lines[2] is the second one, the sag.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Time,Input voltage (V)");
    EXPECT_TRUE(lines[2].endsWith(",21.5")) << lines[2].toStdString();
    EXPECT_NE(log_text().indexOf("Trends exported to " + path), -1);
}

// A standalone window on a history of ten minutes, one sample a second.
class TrendsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = configs::create_device(config_, &link_);
        regs_ = procedures::build_object_list(config_.supervision_reg_list, device_->reg_list);
        store_ = std::make_unique<gui::TrendStore>(regs_);
        // 600 samples one second apart give a ten-minute history ending at t0 + 599,000.
        for (int s = 0; s < 600; ++s) add(s);
        window_ = std::make_unique<gui::TrendsWindow>(*store_, nullptr, choosers());
        // Showing it at a fixed size gives the chart a real plot area, which the drag zoom below
        // is measured against.
        window_->resize(1100, 600);
        window_->show();
        volts_ = series_of(*store_, "Input voltage");
        temp_ = series_of(*store_, "Temperature");
    }

    // At second s: the input voltage s mV over 20 V, the temperature 20 + s / 60 °C.
    void add(int s) {
        std::vector<std::uint64_t> values(regs_.size(), 0);
        for (std::size_t i = 0; i < regs_.size(); ++i) {
            // INPUT_VOLTAGE is 20000 + s mV and TEMPERATURE 20 + s / 60 with integer division,
            // stepping once a minute; every other register stays 0.
            if (regs_[i]->name == "INPUT_VOLTAGE") values[i] = 20000 + static_cast<std::uint64_t>(s);
            if (regs_[i]->name == "TEMPERATURE") values[i] = 20 + static_cast<std::uint64_t>(s / 60);
        }
        // add_values takes raw values in regs_ order, bypassing block decoding; an ASSERT in this
        // void helper ends only the helper, not the test.
        ASSERT_TRUE(store_->add_values(t0 + s * 1000LL, values));
    }

    gui::FileChoosers choosers() {
        gui::FileChoosers c;
        // Stands in for the save dialog: records the proposed name and returns save_path_ as the
        // choice.
        c.save_file = [this](QWidget*, const QString&, const QString&, const QString&, const QString& proposed) {
            proposed_ = proposed;
            return save_path_;
        };
        return c;
    }

    // t0 is a time in milliseconds since the epoch.
    static constexpr std::int64_t t0 = 1797512709000;
    const configs::Configuration& config_ = configs::zedad_customer_config();
    trov_modbus::Modbus link_{std::nullopt, 19200, 0.1};
    std::unique_ptr<devices::Device> device_;
    std::vector<devices::Register*> regs_;
    std::unique_ptr<gui::TrendStore> store_;
    std::unique_ptr<gui::TrendsWindow> window_;
    std::size_t volts_ = 0, temp_ = 0;
    QString save_path_, proposed_;
};

TEST_F(TrendsWindowTest, EachUnitHasItsOwnAxisAndUnchosenSeriesGo) {
    window_->choose(volts_, true);
    window_->choose(temp_, true);
    EXPECT_EQ(window_->chart()->series().size(), 2);
    const auto value_axes = window_->chart()->axes(Qt::Vertical);
    // Volts and degrees get one vertical axis each.
    ASSERT_EQ(value_axes.size(), 2);
    QStringList titles;
    for (QAbstractAxis* a : value_axes) titles << a->titleText();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"V", "°C"}));
    // The voltage axis spans what is drawn.
    for (QAbstractAxis* a : value_axes) {
        if (a->titleText() != "V") continue;
        const auto* v = static_cast<QValueAxis*>(a);
        // Voltages run from 20.000 to 20.599 V, so the axis must cover that while staying under 1
        // V wide.
        EXPECT_LE(v->min(), 20.0);
        EXPECT_GE(v->max(), 20.599);
        EXPECT_LT(v->max() - v->min(), 1.0);
    }
    // Six series in six colours (the chart's theme would repeat a hue).
    for (const char* label : {"Capacitor voltage", "Flash voltages #1", "Flash voltages #2", "Flash Energy"})
        window_->choose(series_of(*store_, label), true);
    QStringList colours;
    for (QAbstractSeries* s : window_->chart()->series()) colours << static_cast<QLineSeries*>(s)->color().name();
    colours.removeDuplicates();
    // Six chosen series must have six distinct colour names.
    EXPECT_EQ(colours.size(), 6);
    for (const char* label : {"Capacitor voltage", "Flash voltages #1", "Flash voltages #2", "Flash Energy"})
        window_->choose(series_of(*store_, label), false);

    window_->choose(temp_, false);
    EXPECT_EQ(window_->chart()->series().size(), 1);
    // Removing the last °C series removes its axis too.
    EXPECT_EQ(window_->chart()->axes(Qt::Vertical).size(), 1);
    EXPECT_TRUE(window_->drawn(temp_).empty());
}

TEST_F(TrendsWindowTest, PausedItHoldsItsViewUntilResumed) {
    window_->choose(volts_, true);
    // Following: the time axis ends within a pixel column after the newest sample.
    const auto ends_after = [&](std::int64_t newest) {
        // The tolerance 600,000 / 500 = 1200 ms is taken as one column of the default ten-minute
        // span.
        return window_->view_to() > newest && window_->view_to() - newest <= 600'000 / 500;
    };
    EXPECT_TRUE(ends_after(t0 + 599'000));
    window_->span_box()->setCurrentText("1 min");
    // "1 min" sets the span to 60,000 ms.
    EXPECT_EQ(window_->view_to() - window_->view_from(), 60'000);
    EXPECT_LT(window_->drawn(volts_).front().first, window_->view_from()) << "the line reaches the left edge";

    QTest::mouseClick(window_->pause_button(), Qt::LeftButton);
    EXPECT_TRUE(window_->paused());
    EXPECT_EQ(window_->pause_button()->text(), "Resume");
    const std::int64_t held = window_->view_to();
    add(600);
    window_->on_new_sample();
    // Paused, a new sample moves neither the time axis nor the drawn line, whose last point stays
    // at 599 s.
    EXPECT_EQ(window_->view_to(), held);
    EXPECT_EQ(window_->drawn(volts_).back().first, t0 + 599'000);

    QTest::mouseClick(window_->pause_button(), Qt::LeftButton);
    EXPECT_FALSE(window_->paused());
    EXPECT_TRUE(ends_after(t0 + 600'000));
    EXPECT_EQ(window_->drawn(volts_).back().first, t0 + 600'000);
    // Resuming catches up: sample 600 is 20600 mV, 20.6 V.
    EXPECT_DOUBLE_EQ(window_->drawn(volts_).back().second, 20.6);

    // Followed sample by sample: what a fresh drawing of the span would show.
    for (int s = 601; s < 700; ++s) {
        add(s);
        window_->on_new_sample();
        EXPECT_TRUE(ends_after(t0 + s * 1000LL)) << s;
    }
    const auto followed = window_->drawn(volts_);
    window_->pause();
    window_->resume();
    // Pausing and resuming draws the span anew, and it must equal what following sample by sample
    // built.
    EXPECT_EQ(window_->drawn(volts_), followed);
}

TEST_F(TrendsWindowTest, ZoomShowsAStretchPausedAndTheCursorReadsItsSamples) {
    window_->choose(volts_, true);
    window_->choose(temp_, true);
    // Zooming to ten seconds pauses the window, so new samples do not move it.
    window_->zoom_to(t0 + 100'000, t0 + 110'000);
    EXPECT_TRUE(window_->paused());
    const auto drawn = window_->drawn(volts_);
    ASSERT_EQ(drawn.size(), 13u) << "the 11 samples of the stretch and one beyond each edge";
    // The point before the stretch, at 99 s, lets the line reach the left edge.
    EXPECT_EQ(drawn.front().first, t0 + 99'000);

    // Between two samples the cursor reads the last one before it.
    window_->set_cursor(t0 + 105'500);
    const QString text = window_->readout();
    EXPECT_TRUE(text.contains("Input voltage: 20.105 V")) << text.toStdString();
    EXPECT_TRUE(text.contains("Temperature: 21 °C")) << text.toStdString();

    // A drag across the chart zooms the same way.
    window_->resume();
    QChart* chart = window_->chart();
    // After resume the span is ten minutes again, so zooming into the left half of the plot area
    // leaves about 300,000 ms and pauses.
    chart->zoomIn(QRectF(chart->plotArea().left(), chart->plotArea().top(), chart->plotArea().width() / 2,
                         chart->plotArea().height()));
    EXPECT_TRUE(window_->paused());
    EXPECT_NEAR(static_cast<double>(window_->view_to() - window_->view_from()), 300'000.0, 2000.0);
}

TEST_F(TrendsWindowTest, ExportWritesTheChosenSeriesOrAllOfThem) {
    QTemporaryDir dir;
    save_path_ = dir.filePath("chosen.csv");
    window_->choose(temp_, true);
    QTest::mouseClick(window_->export_button(), Qt::LeftButton);
    EXPECT_TRUE(proposed_.startsWith("Trends ") && proposed_.endsWith(".csv")) << proposed_.toStdString();
    QFile chosen(save_path_);
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(chosen.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The header plus one record per sample: 601 lines.
    EXPECT_EQ(lines.size(), 601);
    EXPECT_EQ(lines[0], "Time,Temperature (°C)");

    window_->choose(temp_, false);
    // With no series chosen, export writes every series.
    ASSERT_TRUE(window_->export_to(dir.filePath("all.csv")));
    QFile all(dir.filePath("all.csv"));
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    // The header holds Time and one column per series, so it has as many commas as there are
    // series.
    EXPECT_EQ(QString::fromUtf8(all.readLine()).count(','), static_cast<int>(store_->series().size()));

    // A folder that is not there: said, and nothing is pretended.
    EXPECT_FALSE(window_->export_to(dir.filePath("missing/x.csv")));
}

}  // namespace
