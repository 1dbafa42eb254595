// The characterisation sequence window: the sweep's six settings, START,
// STOP and SAVE, and the curves drawn as the points come in (energy against
// flash time, one curve per charge voltage, from blue at the lowest voltage
// to red at the highest), with the points done and the time left. The sweep
// itself is procedures::Sweep, run as a held procedure of the device
// session: one job per point, the refresh reading between two flashes and
// no other window writing until it is over. Closing the window ends a run as
// STOP does, device put back and locked.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "procedures/sweep.h"

#include <QString>
#include <QWidget>

#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QChart;
class QLabel;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QValueAxis;

namespace gui {

class SessionBridge;

class SeqView : public QWidget {
    Q_OBJECT
public:
    enum Box { start_ftime, stop_ftime, increment, min_period, power, max_energy, box_count };

    // A window of its own. `pace` null: the points come due on the session's
    // timer; else when that clock says (tests). Console lines ("START", one
    // per point, "END") go to `out`.
    SeqView(QWidget* root, SessionBridge& session, std::optional<long> f_key,
            FileChoosers choosers = FileChoosers::dialogs(), procedures::SweepClock* pace = nullptr,
            std::ostream& out = std::cout);
    ~SeqView() override;

    // START: a new run from the first voltage with the boxes' settings,
    // refused by the session on a device it cannot vouch is of this kind.
    // Refused while a run goes on (the button is off then).
    void start();
    // STOP: the run ends before its next flash.
    void stop();
    // SAVE: the list file, then the matrix file, each through its own dialog.
    void save();

    QSpinBox* spin_box(Box box) const { return boxes_.at(static_cast<std::size_t>(box)); }
    QPushButton* start_button() const { return start_button_; }
    QPushButton* stop_button() const { return stop_button_; }
    QPushButton* save_button() const { return save_button_; }
    QLabel* progress_label() const { return progress_label_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    QChart* chart() const { return chart_; }
    // The curve of a voltage; null until its first point.
    QLineSeries* curve(int voltage) const;
    // As the window last heard: a run goes on, its points, its settings.
    bool running() const { return running_; }
    const std::vector<procedures::SweepPoint>& points() const { return points_; }
    const std::optional<procedures::SweepSettings>& settings() const { return settings_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_settings();
    QWidget* build_chart();
    procedures::SweepSettings settings_from_boxes() const;
    void clear_curves(const procedures::SweepSettings& settings);
    void draw(const procedures::SweepPoint& point);
    void on_point(const procedures::SweepPoint& point, const procedures::SweepProgress& progress);
    void on_ended(procedures::SweepEnd how, const procedures::SweepProgress& progress);
    void not_started(const std::string& why);
    void show_progress();
    void show_running(bool running);

    // A run: its sweep and clock, alive for as long as a job of it may come.
    struct Run;

    SessionBridge& session_;
    std::optional<long> f_key_;
    procedures::SweepClock* pace_;
    std::ostream& out_;
    FileChoosers choosers_;
    std::string kind_name_;  // in the names the SAVE dialogs propose
    std::shared_ptr<Run> run_;
    bool running_ = false;
    std::vector<procedures::SweepPoint> points_;
    std::optional<procedures::SweepSettings> settings_;
    procedures::SweepProgress progress_;

    std::array<QSpinBox*, box_count> boxes_{};
    QPushButton* start_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QChart* chart_ = nullptr;
    QValueAxis* ftime_axis_ = nullptr;
    QValueAxis* energy_axis_ = nullptr;
    std::map<int, QLineSeries*> curves_;  // by voltage
    double highest_energy_ = 0;
    QString end_text_;
};

// "2 h 05 min", "3 min 20 s", "12 s".
QString duration_text(double ms);

}  // namespace gui
