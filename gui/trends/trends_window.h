// The "Trends" window: the supervision quantities chosen by their labels,
// drawn over time from the main window's history (TrendStore). It follows
// the newest samples until paused; a span chooses how much time it shows
// and dragging across the chart zooms into a stretch (which pauses it). A
// cursor under the mouse reads every drawn quantity at that time; "Export
// CSV..." writes the whole history kept.
#pragma once
#include "gui/trends/trend_decimation.h"
#include "gui/widgets/file_choosers.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QChart;
class QColor;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QPainter;
class QValueAxis;

namespace gui {

class TrendCurves;
class TrendStore;

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrendsWindow(const TrendStore& store, QWidget* parent = nullptr,
                          FileChoosers choosers = FileChoosers::dialogs());
    ~TrendsWindow() override;

    // The store took a new sample: drawn at once unless paused.
    void on_new_sample();

    // Draws series `i` of the store or takes it away (as its box in the list does).
    void choose(std::size_t i, bool chosen);
    const std::vector<std::size_t>& chosen() const { return chosen_; }

    void pause();
    void resume();
    bool paused() const { return paused_; }
    // How much time is shown, ending at the newest sample while it follows them.
    void set_span(std::int64_t ms);
    // Shows the stretch between two times, paused.
    void zoom_to(std::int64_t from_ms, std::int64_t to_ms);
    std::int64_t view_from() const { return from_ms_; }
    std::int64_t view_to() const { return to_ms_; }

    // Puts the cursor at a time; the readout gives each drawn quantity's
    // sample at or before it.
    void set_cursor(std::int64_t time_ms);
    QString readout() const;

    // Asks where, then writes the chosen series (every series when none is chosen).
    void on_click_export();
    bool export_to(const QString& path);

    QListWidget* series_list() const { return list_; }
    QChart* chart() const { return chart_; }
    QChartView* chart_view() const { return view_; }
    QPushButton* pause_button() const { return pause_; }
    QPushButton* export_button() const { return export_; }
    QComboBox* span_box() const { return span_box_; }
    // The points drawn of series `i`, lowest and highest of each pixel
    // column (empty when it is not chosen).
    std::vector<std::pair<std::int64_t, double>> drawn(std::size_t i) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Everything drawn worked out again (a new span, width or series).
    void rebuild();
    // The axes for what is drawn, and a paint.
    void show_range();
    void on_plot_area_changed(const QRectF& area);
    void paint_curves(QPainter* painter, const QRectF& area) const;
    void fit_value_axes();
    // While following: where the time axis ends.
    std::int64_t following_end() const;
    QValueAxis* axis_for(const std::string& unit);
    QColor free_colour() const;
    void drop_unused_axes();
    void on_item_changed(QListWidgetItem* item);
    void on_axis_range_changed();
    void place_cursor_line();
    int plot_width() const;

    const TrendStore& store_;
    FileChoosers choosers_;
    std::vector<std::size_t> chosen_;
    // A chosen series: its line (empty: legend, colour and axes) and what is drawn of it.
    std::map<std::size_t, QLineSeries*> lines_;
    std::map<std::size_t, TrendDecimation> decimations_;
    std::map<std::string, QValueAxis*> value_axes_;

    bool paused_ = false;
    bool drawing_ = false;  // our own axis changes are not zooms
    std::int64_t span_ms_ = 10 * 60 * 1000;
    std::int64_t from_ms_ = 0;
    std::int64_t to_ms_ = 0;
    std::int64_t cursor_ms_ = -1;
    int built_width_ = 0;
    std::int64_t bucket_ms_ = 1;  // time of one pixel column

    QListWidget* list_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QDateTimeAxis* time_axis_ = nullptr;
    QGraphicsLineItem* cursor_line_ = nullptr;
    TrendCurves* curves_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* export_ = nullptr;
    QComboBox* span_box_ = nullptr;
    QLabel* readout_ = nullptr;
};

}  // namespace gui
