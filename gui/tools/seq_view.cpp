/*
 * Sweeps flash times over a list of charge voltages on the device and plots energy against flash
 * time, one coloured curve per voltage. START reads the spin boxes, builds a Run of a session
 * hold, a clock driven by the session and the sweep, and posts a job that starts the sweep under
 * that hold. The sweep then reports each point and its end through hooks on the session's thread,
 * which are forwarded to on_point and on_ended on the GUI thread. points_ and settings_ keep the
 * last run, so a failed start can redraw it and SAVE writes it as two CSV files; STOP, closing and
 * destruction all post a stop under the same hold.
 */
#include "gui/tools/seq_view.h"

#include "configs/json_file.h"
#include "gui/session/gui_thread.h"
#include "gui/session/session_bridge.h"
#include "gui/tools/sweep_clock.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QColor>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// A spin box's label, allowed range and starting value.
struct BoxLook {
    const char* label;
    int low;
    int high;
    int initial;
};

// boxes_[i] is built from entry i, in this order.
const std::array<BoxLook, SeqView::box_count> box_looks = {{
    {"Start ftime (µs)", 1, 1000, 40},
    {"Stop ftime (µs)", 1, 1000, 998},
    {"Increment(µs)", 1, 1000, 2},
    {"Min period (ms)", 100, 10000, 100},
    {"Power (W)", 1, 50, 20},
    {"Maximum Energy (J)", 1, 200, 90},
}};

constexpr int label_chars = 18;
constexpr int box_chars = 9;
constexpr int button_chars = 8;
const QString csv_filters = "CVS files (*.csv);;All files (*)";

// Blue at the lowest voltage of the list, red at the highest.
QColor voltage_colour(int voltage) {
    // Hue goes from 240° at the lowest voltage to 0° at the highest, so the midpoint lands at
    // 120°, green; voltages outside the list are clamped to its ends.
    const auto& voltages = procedures::sweep_voltages();
    const double low = voltages.front();
    const double high = voltages.back();
    const double t = std::clamp((voltage - low) / (high - low), 0.0, 1.0);
    return QColor::fromHsvF(static_cast<float>((1.0 - t) * 240.0 / 360.0), 0.9f, 0.85f);
}

void write_csv(const QString& path, const std::string& text, const std::string& what) {
    if (path.isEmpty()) return;  // that dialog was cancelled: the other file still follows
    try {
        configs::write_text_file(path.toStdString(), text);
        logging::info(what + " saved to " + path.toStdString());
    } catch (const std::exception& e) {
        logging::error(std::string("Save to file failed: ") + e.what());
    }
}

}  // namespace

QString duration_text(double ms) {
    // Rounds to whole seconds, with negatives counted as 0: 3725400 ms gives 3725 s, "1 h 02 min";
    // 125000 ms gives "2 min 05 s"; 59400 ms gives "59 s".
    const long s = std::lround(std::max(ms, 0.0) / 1000.0);
    if (s >= 3600) return QString("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QChar('0'));
    if (s >= 60) return QString("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
    return QString("%1 s").arg(s);
}

// Held through shared_ptr by the window and by the posted jobs, so the hold, clock and sweep stay
// alive while any of them still refers to the run.
struct SeqView::Run {
    std::shared_ptr<session::Hold> hold;
    std::unique_ptr<SessionSweepClock> clock;
    std::unique_ptr<procedures::Sweep> sweep;
};

SeqView::SeqView(QWidget* root, SessionBridge& session, std::optional<long> f_key, FileChoosers choosers,
                 procedures::SweepClock* pace, std::ostream& out)
    : QWidget(root, Qt::Window),
      session_(session),
      f_key_(f_key),
      pace_(pace),
      out_(out),
      choosers_(std::move(choosers)),
      kind_name_(session.device().kind().name) {
    set_default_font_size(8);
    setWindowTitle("Sequencies");
    auto* layout = new QVBoxLayout(this);
    // The window takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(build_settings());
    layout->addWidget(build_chart());
    // Starts idle, with START enabled and the progress text at zero points.
    show_running(false);
    show_progress();
}

SeqView::~SeqView() {
    // A run still going ends as with STOP: the device gets back what START
    // found and is locked, on the session's thread, after this window is gone.
    stop();
}

QWidget* SeqView::build_settings() {
    auto* frame = new QGroupBox("Curve generation");
    auto* grid = new QGridLayout(frame);
    for (std::size_t i = 0; i < box_looks.size(); ++i) {
        const BoxLook& look = box_looks[i];
        auto* label = new QLabel(QString::fromUtf8(look.label), frame);
        label->setFixedWidth(label_width(label, label_chars));
        auto* box = new QSpinBox(frame);
        box->setRange(look.low, look.high);
        box->setValue(look.initial);
        box->setAlignment(Qt::AlignRight);
        box->setFixedWidth(char_width(box, box_chars) + 24);
        set_field_colour(box, "white");
        grid->addWidget(label, static_cast<int>(i), 0);
        grid->addWidget(box, static_cast<int>(i), 1);
        boxes_[i] = box;
    }
    // Puts each button in column 2 of its row, at least 8 characters wide plus margin, or its size
    // hint if that is wider.
    const auto button = [&](const char* text, int row, void (SeqView::*action)()) {
        auto* b = new QPushButton(text, frame);
        b->setFixedWidth(std::max(char_width(b, button_chars) + 16, b->sizeHint().width()));
        connect(b, &QPushButton::clicked, this, action);
        grid->addWidget(b, row, 2, Qt::AlignRight);
        return b;
    };
    start_button_ = button("START", 0, &SeqView::start);
    stop_button_ = button("STOP", 1, &SeqView::stop);
    save_button_ = button("SAVE", 2, &SeqView::save);
    grid->setColumnMinimumWidth(2, 100);

    progress_label_ = new QLabel(frame);
    progress_bar_ = new QProgressBar(frame);
    progress_bar_->setTextVisible(true);
    grid->addWidget(progress_label_, 3, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
    // The progress bar sits below the six box rows and spans all three columns.
    grid->addWidget(progress_bar_, static_cast<int>(box_looks.size()), 0, 1, 3);
    return frame;
}

QWidget* SeqView::build_chart() {
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setTitle("Energy against flash time: one curve per charge voltage, from 155 V (blue) to 288 V (red)");
    ftime_axis_ = new QValueAxis;
    ftime_axis_->setTitleText(QString::fromUtf8("Flash time (µs)"));
    ftime_axis_->setLabelFormat("%d");
    energy_axis_ = new QValueAxis;
    energy_axis_->setTitleText("Energy (J)");
    chart_->addAxis(ftime_axis_, Qt::AlignBottom);
    chart_->addAxis(energy_axis_, Qt::AlignLeft);
    // The axes start out ranged from the boxes' initial values, before any run.
    clear_curves(settings_from_boxes());
    auto* view = new QChartView(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedSize(720, 420);
    return view;
}

procedures::SweepSettings SeqView::settings_from_boxes() const {
    procedures::SweepSettings s;
    s.start_ftime = spin_box(start_ftime)->value();
    s.stop_ftime = spin_box(stop_ftime)->value();
    s.increment = spin_box(increment)->value();
    s.min_period = spin_box(min_period)->value();
    s.power = spin_box(power)->value();
    s.max_energy = spin_box(max_energy)->value();
    return s;
}

QLineSeries* SeqView::curve(int voltage) const {
    const auto it = curves_.find(voltage);
    // Null when no point at that voltage has been drawn since the last clear.
    return it == curves_.end() ? nullptr : it->second;
}

void SeqView::clear_curves(const procedures::SweepSettings& settings) {
    for (auto& [voltage, series] : curves_) {
        // removeSeries hands ownership back to the caller, so each series must be deleted here.
        chart_->removeSeries(series);
        delete series;
    }
    curves_.clear();
    highest_energy_ = 0;
    // At least one µs wide: start 40 and stop 40 give 40 to 41, as does any stop below start.
    ftime_axis_->setRange(settings.start_ftime, std::max(settings.stop_ftime, settings.start_ftime + 1));
    ftime_axis_->applyNiceNumbers();
    energy_axis_->setRange(0, 1);
}

void SeqView::draw(const procedures::SweepPoint& point) {
    // operator[] inserts a null entry for a new voltage, and series refers into the map, so
    // assigning it below fills that entry.
    QLineSeries*& series = curves_[point.voltage];
    if (!series) {
        series = new QLineSeries;
        series->setName(QString("%1 V").arg(point.voltage));
        series->setColor(voltage_colour(point.voltage));
        chart_->addSeries(series);
        series->attachAxis(ftime_axis_);
        series->attachAxis(energy_axis_);
    }
    series->append(point.ftime, point.energy);
    // The energy axis grows only when a point beats the highest so far, with 5% headroom: 80 J
    // gives 0 to 84 before nice numbers.
    if (point.energy > highest_energy_) {
        highest_energy_ = point.energy;
        energy_axis_->setRange(0, std::max(1.0, highest_energy_ * 1.05));
        energy_axis_->applyNiceNumbers();
    }
}

void SeqView::start() {
    // A second START during a run does nothing.
    if (running_) return;
    const procedures::SweepSettings settings = settings_from_boxes();
    // The old curves are wiped before the job, so a start that fails must redraw them in
    // not_started.
    clear_curves(settings);
    end_text_.clear();
    running_ = true;
    show_running(true);

    auto run = std::make_shared<Run>();
    run->hold = std::make_shared<session::Hold>("Sweep", session::Use::write);
    run->clock = std::make_unique<SessionSweepClock>(session_.session(), run->hold, pace_);
    run->sweep = std::make_unique<procedures::Sweep>(session_.map(), f_key_, *run->clock, out_);
    // The sweep's hooks come on the session's thread; the window hears them on its own.
    Run* r = run.get();
    // A QPointer becomes null once the window is deleted.
    const QPointer<SeqView> self(this);
    session::DeviceSession& ds = session_.session();
    run->sweep->set_hooks(
        {[self, r](const procedures::SweepPoint& p) {
             // Progress is copied on the session's thread at this point, not read later from the
             // GUI thread.
             post_to_gui(self, [self, p, progress = r->sweep->progress()] { self->on_point(p, progress); });
         },
         [self, r, &ds](procedures::SweepEnd how) {
             // The hold is ended in the hook itself, before the window hears of the end.
             ds.end_hold(r->hold);
             post_to_gui(self, [self, how, progress = r->sweep->progress()] { self->on_ended(how, progress); });
         }});
    // stop() and later jobs reach the current run through run_.
    run_ = run;
    struct Started {
        procedures::Outcome outcome;
        bool running = false;
        procedures::SweepProgress progress;
    };
    session_.post<Started>(
        this, {"Sweep", session::Use::write, false, run->hold},
        [run, settings](session::JobContext& ctx) {
            Started s;
            s.outcome = run->sweep->start(settings);
            s.running = run->sweep->running();
            s.progress = run->sweep->progress();
            // A sweep that did not keep running would otherwise leave its hold open.
            if (!s.running) ctx.end_hold();
            return s;
        },
        [this, settings](const Started& s) {
            if (!s.outcome) {
                not_started(s.outcome.message());
                return;
            }
            // Set only once the start succeeds, so redraws and the matrix CSV use the settings of
            // the last run that actually started.
            settings_ = settings;
            if (!s.running) return;  // over already (on_ended said how)
            progress_ = s.progress;
            show_progress();
        },
        [this](const std::string& why) { not_started(why); });
}

void SeqView::not_started(const std::string& why) {
    // Nothing was sent: the last run is shown again.
    running_ = false;
    // points_ still hold the last run, since on_point clears them only at a new run's first point;
    // before any run, settings_ is empty and nothing is redrawn.
    if (settings_) clear_curves(*settings_);
    for (const procedures::SweepPoint& p : points_) draw(p);
    end_text_ = "Not started: " + QString::fromStdString(why);
    show_running(false);
    show_progress();
}

void SeqView::stop() {
    // The end is reported by the sweep's end hook through on_ended, not here; the job carries no
    // window, so no reply is expected.
    if (!run_ || !running_) return;
    session_.post(nullptr, {"Sweep stop", session::Use::write, false, run_->hold},
                  [run = run_](session::JobContext&) { run->sweep->stop(); });
}

void SeqView::save() {
    // Both dialogs carry one title: the names they propose tell the files apart.
    const QString stem = QString::fromStdString(kind_name_) + " sweep " + QDate::currentDate().toString(Qt::ISODate);
    // Each dialog is handled on its own, so cancelling one skips only that file.
    write_csv(choosers_.save_file(this, "Save to a CVS file", csv_filters, "csv", stem + " points.csv"),
              procedures::sweep_list_csv(points_), "Sweep points");
    write_csv(choosers_.save_file(this, "Save to a CVS file", csv_filters, "csv", stem + " matrix.csv"),
              procedures::sweep_matrix_csv(settings_, points_), "Sweep matrix");
}

void SeqView::on_point(const procedures::SweepPoint& point, const procedures::SweepProgress& progress) {
    // The first point of a run: the last run's points go.
    if (progress.done == 1) points_.clear();
    // Kept for SAVE and for redrawing after a failed start.
    points_.push_back(point);
    progress_ = progress;
    draw(point);
    show_progress();
}

void SeqView::on_ended(procedures::SweepEnd how, const procedures::SweepProgress& progress) {
    // Clearing running_ is what lets show_progress and START treat the run as over.
    running_ = false;
    progress_ = progress;
    switch (how) {
        case procedures::SweepEnd::end_of_list: end_text_ = "Done: end of the voltage list"; break;
        case procedures::SweepEnd::stopped: end_text_ = "Stopped"; break;
        case procedures::SweepEnd::failed: end_text_ = "Ended by an error (see the log)"; break;
    }
    show_running(false);
    show_progress();
}

void SeqView::show_running(bool running) {
    start_button_->setEnabled(!running);
    stop_button_->setEnabled(running);
}

void SeqView::show_progress() {
    const procedures::SweepProgress& p = progress_;
    // The bar keeps where a stopped run ended; a finished run fills it.
    if (running_ || p.done == 0) {
        // At least 1 wide, so a run with nothing done and nothing to go still gives the bar a
        // valid range.
        progress_bar_->setRange(0, std::max(p.done + p.to_go, 1));
        progress_bar_->setValue(p.done);
    } else if (end_text_.startsWith("Done")) {
        progress_bar_->setValue(progress_bar_->maximum());
    }
    // While running, the label adds the last voltage, the points to go and the time left;
    // afterwards it adds how the run ended.
    QString text = QString("Points done: %1").arg(p.done);
    if (running_) {
        if (!points_.empty()) text += QString("\nLast: %1 V").arg(points_.back().voltage);
        text += QString("\nTo go: about %1").arg(p.to_go);
        text += "\nTime left: about " + duration_text(p.ms_left);
    } else if (!end_text_.isEmpty()) {
        text += "\n" + end_text_;
    }
    progress_label_->setText(text);
}

void SeqView::closeEvent(QCloseEvent* event) {
    // A running sweep is sent a stop before the window closes.
    stop();
    QWidget::closeEvent(event);
}

}  // namespace gui
