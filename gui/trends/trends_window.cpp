/*
 * Shows the store's series as a checkable list and draws the checked ones over time. Checking a
 * series adds a QLineSeries, which gets no points here and gives only the legend entry, colour and
 * axes, plus a TrendDecimation; the curves themselves are painted by a TrendCurves scene item that
 * calls paint_curves with the decimated points. rebuild sets the pixel-column width and the time
 * range, refills every decimation and calls show_range to fit the axes and repaint. drawing_ is
 * set while the window moves its own axes, so that only the chart view's zooms reach zoom_to.
 */
#include "gui/trends/trends_window.h"

#include "configs/json_file.h"
#include "gui/trends/trend_curves.h"
#include "gui/trends/trend_decimation.h"
#include "gui/trends/trend_store.h"
#include "logging/logging.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gui {

namespace {

// One entry of the span combo box: its shown text and its length in milliseconds.
struct Span {
    const char* text;
    std::int64_t ms;
};
constexpr std::int64_t minute = 60 * 1000;
constexpr Span spans[] = {
    {"1 min", minute}, {"10 min", 10 * minute}, {"1 h", 60 * minute}, {"6 h", 360 * minute}, {"24 h", 1440 * minute},
};
// Index into spans; entry 1 is ten minutes, the same as span_ms_'s starting value.
constexpr int default_span = 1;  // 10 min

// Ten colours told apart at a glance; a new series takes the first one no
// drawn series has (the chart's own theme repeats its hues after five).
constexpr const char* series_colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                          "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// For example, label "Pressure" and unit "bar" give "Pressure (bar)"; an empty unit gives the
// label alone. The list items and the legend names both use this, so they match.
QString title_of(const Quantity& q) {
    const QString label = QString::fromStdString(q.label);
    return q.unit.empty() ? label : label + " (" + QString::fromStdString(q.unit) + ")";
}

// Up to ten significant digits: 1234.5 prints as "1234.5", and very large or small values switch
// to exponent form.
QString number_text(double v) { return QString::number(v, 'g', 10); }

// Local time to the millisecond; it leads the readout.
QString time_text(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd HH:mm:ss.zzz"); }

}  // namespace

// The list gets one unchecked row per store series, in store order, so a row number is also a
// store series index; on_item_changed and choose rely on this.
TrendsWindow::TrendsWindow(const TrendStore& store, QWidget* parent, FileChoosers choosers)
    : QWidget(parent, Qt::Window), store_(store), choosers_(std::move(choosers)) {
    setWindowTitle("Trends");

    list_ = new QListWidget;
    for (const TrendSeries& s : store_.series()) {
        auto* item = new QListWidgetItem(title_of(s.quantity), list_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    // The 24 extra pixels leave room for the check box beside the widest label.
    list_->setMinimumWidth(list_->sizeHintForColumn(0) + 24);
    connect(list_, &QListWidget::itemChanged, this, &TrendsWindow::on_item_changed);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    time_axis_ = new QDateTimeAxis;
    time_axis_->setFormat("HH:mm:ss");
    time_axis_->setTitleText("Time");
    chart_->addAxis(time_axis_, Qt::AlignBottom);
    // The chart view's rubber band and right-click zoom-out arrive only as changes of this axis's
    // range.
    connect(time_axis_, &QDateTimeAxis::rangeChanged, this, &TrendsWindow::on_axis_range_changed);

    view_ = new QChartView(chart_);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::HorizontalRubberBand);
    view_->setMinimumSize(720, 420);
    view_->setMouseTracking(true);
    // With mouse tracking on, the viewport sends MouseMove events even with no button down, and
    // the filter turns them into cursor moves.
    view_->viewport()->installEventFilter(this);
    cursor_line_ = new QGraphicsLineItem;
    cursor_line_->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    // The cursor line sits at z 10, above the curves at z 5.
    cursor_line_->setZValue(10);
    cursor_line_->hide();
    chart_->scene()->addItem(cursor_line_);
    // The item paints by calling back into paint_curves; the window must outlive it.
    curves_ = new TrendCurves([this](QPainter* painter, const QRectF& area) { paint_curves(painter, area); });
    curves_->setZValue(5);
    chart_->scene()->addItem(curves_);
    connect(chart_, &QChart::plotAreaChanged, this, &TrendsWindow::on_plot_area_changed);

    pause_ = new QPushButton("Pause");
    // One button toggles between the two states, and its text tells which one comes next.
    connect(pause_, &QPushButton::clicked, this, [this] { paused_ ? resume() : pause(); });
    span_box_ = new QComboBox;
    // Each item keeps its span in milliseconds as a qlonglong, which the lambda below reads back.
    for (const Span& s : spans) span_box_->addItem(s.text, QVariant::fromValue<qlonglong>(s.ms));
    // Set before the signal is connected, so building the window does not call set_span.
    span_box_->setCurrentIndex(default_span);
    connect(span_box_, &QComboBox::currentIndexChanged, this,
            [this](int i) { set_span(span_box_->itemData(i).toLongLong()); });
    export_ = new QPushButton("Export CSV...");
    connect(export_, &QPushButton::clicked, this, &TrendsWindow::on_click_export);
    readout_ = new QLabel;
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setWordWrap(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(pause_);
    bar->addWidget(new QLabel("Span:"));
    bar->addWidget(span_box_);
    bar->addWidget(new QLabel("Drag across the chart to zoom, right click to zoom out"));
    bar->addStretch();
    bar->addWidget(export_);

    auto* right = new QVBoxLayout;
    right->addLayout(bar);
    right->addWidget(view_, 1);
    right->addWidget(readout_);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(right, 1);

    // The plot area has no width yet at this point, so plot_width falls back to 800 columns.
    rebuild();
}

TrendsWindow::~TrendsWindow() = default;

void TrendsWindow::on_new_sample() {
    // Paused, or nothing stored yet: the view stays where it is.
    if (paused_ || store_.size() == 0) return;
    const std::int64_t to = following_end();
    // The end only changes once the newest sample passes the current pixel column.
    const bool moved = to != to_ms_;
    to_ms_ = to;
    from_ms_ = to_ms_ - span_ms_;
    // Every decimation is handed the store and the view's new start.
    for (auto& [i, decimation] : decimations_) decimation.follow(store_, from_ms_);
    // A moved end needs the full redraw of the axes; otherwise only the value axes are refitted
    // and the curves repainted.
    if (moved) {
        show_range();
        return;
    }
    // The newest sample fell in the last pixel column: the axes stay, the curves grow.
    fit_value_axes();
    curves_->update();
}

// Floor division, so negative times round down as well. With 600 ms columns and the newest sample
// at 1,000,250 ms, the column is 1667 and the end is 1,000,800. With the newest at -1 ms the
// column is -1 and the end is 0.
std::int64_t TrendsWindow::following_end() const {
    // An empty store has no newest sample, so the clock's current time is used.
    if (store_.size() == 0) return QDateTime::currentMSecsSinceEpoch();
    // The end of the newest sample's pixel column: the time axis (whose
    // labels are what a move costs) moves once per column, not per sample.
    const std::int64_t newest = store_.time_at(store_.size() - 1);
    const std::int64_t column = newest >= 0 ? newest / bucket_ms_ : (newest - bucket_ms_ + 1) / bucket_ms_;
    return (column + 1) * bucket_ms_;
}

void TrendsWindow::on_item_changed(QListWidgetItem* item) {
    // The row of the item is the store index of its series.
    choose(static_cast<std::size_t>(list_->row(item)), item->checkState() == Qt::Checked);
}

void TrendsWindow::choose(std::size_t i, bool chosen) {
    if (i >= store_.series().size()) return;
    QListWidgetItem* item = list_->item(static_cast<int>(i));
    // A call from code ticks the box first. The list's itemChanged then calls back in with the
    // same arguments, and this time the state matches, so the change is done only once.
    if ((item->checkState() == Qt::Checked) != chosen) {
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);  // comes back here through the list
        return;
    }
    const bool was = lines_.contains(i);
    // The series is already in the requested state: nothing to do.
    if (chosen == was) return;
    // Adding or taking away a series sets the axes' ranges: not a zoom.
    drawing_ = true;
    if (chosen) {
        const Quantity& q = store_.series()[i].quantity;
        auto* line = new QLineSeries;
        line->setName(title_of(q));
        // The colour is chosen before the new line is entered into lines_.
        const QColor colour = free_colour();
        chart_->addSeries(line);
        line->setColor(colour);
        line->attachAxis(time_axis_);
        line->attachAxis(axis_for(q.unit));
        lines_[i] = line;
        // Creates an empty decimation; the rebuild below fills it.
        decimations_[i];
        // chosen_ keeps the order of choosing, which the readout and the export columns follow.
        chosen_.push_back(i);
    } else {
        QLineSeries* line = lines_[i];
        chart_->removeSeries(line);
        // The chart gives the series back on removal, so it is deleted here.
        delete line;
        lines_.erase(i);
        decimations_.erase(i);
        std::erase(chosen_, i);
        // Runs after lines_.erase, so the removed series no longer keeps its unit's axis.
        drop_unused_axes();
    }
    drawing_ = false;
    rebuild();
}

// Returns the first palette colour that no drawn line has. When all ten are taken it falls back on
// the count: with 10 lines, 10 % 10 picks the first colour again.
QColor TrendsWindow::free_colour() const {
    for (const char* name : series_colours) {
        const QColor colour(name);
        if (std::none_of(lines_.begin(), lines_.end(), [&](const auto& e) { return e.second->color() == colour; }))
            return colour;
    }
    return QColor(series_colours[lines_.size() % std::size(series_colours)]);
}

// One value axis per unit, shared by every series of that unit. operator[] inserts a null pointer
// for a new unit, and the reference fills it in.
QValueAxis* TrendsWindow::axis_for(const std::string& unit) {
    QValueAxis*& axis = value_axes_[unit];
    if (axis) return axis;
    axis = new QValueAxis;
    axis->setTitleText(unit.empty() ? QString("Value") : QString::fromStdString(unit));
    // Units alternate between the two sides.
    chart_->addAxis(axis, value_axes_.size() % 2 == 1 ? Qt::AlignLeft : Qt::AlignRight);
    return axis;
}

void TrendsWindow::drop_unused_axes() {
    for (auto it = value_axes_.begin(); it != value_axes_.end();) {
        const bool used = std::any_of(lines_.begin(), lines_.end(), [&](const auto& entry) {
            return store_.series()[entry.first].quantity.unit == it->first;
        });
        if (used) {
            ++it;
            continue;
        }
        chart_->removeAxis(it->second);
        delete it->second;
        // erase returns the next iterator, which keeps the loop valid.
        it = value_axes_.erase(it);
    }
}

void TrendsWindow::pause() {
    // Only freezes the view; on_new_sample returns early from now on.
    paused_ = true;
    pause_->setText("Resume");
}

void TrendsWindow::resume() {
    paused_ = false;
    pause_->setText("Pause");
    // rebuild jumps back to following the newest samples.
    rebuild();
}

void TrendsWindow::set_span(std::int64_t ms) {
    // Never below one second.
    span_ms_ = std::max<std::int64_t>(ms, 1000);
    // While following, rebuild sets both ends again anyway. Paused at an end of 12:00 with a
    // one-hour span, the start becomes 11:00.
    if (paused_) {
        // Paused: the same end, more or less time before it.
        from_ms_ = to_ms_ - span_ms_;
    }
    rebuild();
}

void TrendsWindow::zoom_to(std::int64_t from_ms, std::int64_t to_ms) {
    // An empty or reversed stretch is ignored.
    if (to_ms <= from_ms) return;
    // Pauses before rebuilding, so rebuild keeps the given ends instead of following.
    pause();
    from_ms_ = from_ms;
    to_ms_ = to_ms;
    rebuild();
}

int TrendsWindow::plot_width() const {
    const int w = static_cast<int>(chart_->plotArea().width());
    // Before layout the plot area can be empty or tiny; 800 columns stands in until it has a real
    // width.
    return w > 10 ? w : 800;
}

void TrendsWindow::rebuild() {
    built_width_ = plot_width();
    if (!paused_) {
        // One bucket per pixel column: a ten-minute span (600,000 ms) over 800 columns gives 750
        // ms. It is set before following_end, which rounds to it.
        bucket_ms_ = std::max<std::int64_t>(span_ms_ / built_width_, 1);
        to_ms_ = following_end();
        from_ms_ = to_ms_ - span_ms_;
    } else {
        // Paused: the columns divide the held range, e.g. one hour over 800 columns gives 4500 ms.
        bucket_ms_ = std::max<std::int64_t>((to_ms_ - from_ms_) / built_width_, 1);
    }
    for (auto& [i, decimation] : decimations_) decimation.rebuild(store_, i, from_ms_, to_ms_, bucket_ms_);
    show_range();
}

void TrendsWindow::show_range() {
    // The flag covers the axis changes below, whose rangeChanged and plotAreaChanged signals must
    // not count as a zoom or a resize.
    drawing_ = true;
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(from_ms_), QDateTime::fromMSecsSinceEpoch(to_ms_));
    // Ranges over six hours, such as the 24 h span, add the day to the labels.
    time_axis_->setFormat(to_ms_ - from_ms_ > 6 * 60 * minute ? "dd HH:mm" : "HH:mm:ss");
    fit_value_axes();
    drawing_ = false;
    // Taken after the axes changed, because new labels can move the plot area.
    curves_->set_area(chart_->plotArea());
    curves_->update();
    place_cursor_line();
}

void TrendsWindow::on_plot_area_changed(const QRectF& area) {
    if (drawing_) return;
    // As many buckets as pixel columns: a new width draws again.
    if (static_cast<int>(area.width()) > 10 && static_cast<int>(area.width()) != built_width_) {
        rebuild();
        return;
    }
    curves_->set_area(area);
    place_cursor_line();
}

// For each unit, the lowest and highest of its series from from_ms_ on, plus a 5% margin. A flat
// series at 20 gives a margin of max(1, 0.5) = 1, so the axis runs 19 to 21. A flat series at 0
// gets 0.5. A unit with no data keeps 0 to 1 and shows -0.05 to 1.05.
void TrendsWindow::fit_value_axes() {
    for (auto& [unit, axis] : value_axes_) {
        double lo = 0, hi = 1;
        bool found = false;
        for (const auto& [i, decimation] : decimations_) {
            if (store_.series()[i].quantity.unit != unit) continue;
            double l = 0, h = 0;
            if (!decimation.range(from_ms_, l, h)) continue;
            lo = found ? std::min(lo, l) : l;
            hi = found ? std::max(hi, h) : h;
            found = true;
        }
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.5);
        // Moving an axis lays its labels out again: only when its range changed.
        if (axis->min() != lo - margin || axis->max() != hi + margin) axis->setRange(lo - margin, hi + margin);
    }
}

// x grows with time from from_ms_, and y runs up from the axis minimum. With 800 px over 600,000
// ms, a point 7,500 ms after the start lands 10 px right of the left edge. On an axis from -0.5 to
// 0.5 in a 400 px area, the value 0 lands 200 px above the bottom.
void TrendsWindow::paint_curves(QPainter* painter, const QRectF& area) const {
    if (to_ms_ <= from_ms_) return;
    const double x_scale = area.width() / static_cast<double>(to_ms_ - from_ms_);
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPolygonF polyline;
    for (const auto& [i, line] : lines_) {
        const QValueAxis* axis = value_axes_.at(store_.series()[i].quantity.unit);
        const double span = axis->max() - axis->min();
        // An axis with no height would divide by zero.
        if (span <= 0) continue;
        const double y_scale = area.height() / span;
        polyline.clear();
        for (const TrendPoint& p : decimations_.at(i).points())
            polyline << QPointF(area.left() + static_cast<double>(p.time_ms - from_ms_) * x_scale,
                                area.bottom() - (p.value - axis->min()) * y_scale);
        // A cosmetic pen: the raster engine's fast stroker, however jagged the curve.
        QPen pen(line->color(), 1);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawPolyline(polyline);
    }
}

void TrendsWindow::on_axis_range_changed() {
    // The window's own axis changes are ignored here. zoom_to rebuilds with drawing_ set, so its
    // own axis change does not come back in.
    if (drawing_) return;
    // A zoom of the chart view (drag or right click): that stretch, paused.
    const std::int64_t from = time_axis_->min().toMSecsSinceEpoch();
    const std::int64_t to = time_axis_->max().toMSecsSinceEpoch();
    zoom_to(from, to);
}

// The time is kept even outside the view, and the line stays hidden until the view covers it
// again. The readout lists the series in choosing order, with "-" for a series that has no sample
// to show.
void TrendsWindow::set_cursor(std::int64_t time_ms) {
    cursor_ms_ = time_ms;
    QStringList parts{time_text(time_ms)};
    for (std::size_t i : chosen_) {
        const Quantity& q = store_.series()[i].quantity;
        const std::optional<TrendPoint> p = store_.sample_at(i, time_ms);
        const QString value =
            p ? number_text(p->value) + (q.unit.empty() ? "" : " " + QString::fromStdString(q.unit)) : QString("-");
        parts << QString::fromStdString(q.label) + ": " + value;
    }
    readout_->setText(parts.join("   "));
    place_cursor_line();
}

QString TrendsWindow::readout() const { return readout_->text(); }

void TrendsWindow::place_cursor_line() {
    const QRectF area = chart_->plotArea();
    // Hidden when the cursor is outside the view, the range is empty or the plot area has no
    // width.
    if (cursor_ms_ < from_ms_ || cursor_ms_ > to_ms_ || to_ms_ <= from_ms_ || area.width() <= 0) {
        cursor_line_->hide();
        return;
    }
    // For a view from 0 to 600,000 ms, a cursor at 150,000 in an area starting at x 50 and 800 px
    // wide gives x = 250.
    const qreal x =
        area.left() + area.width() * static_cast<qreal>(cursor_ms_ - from_ms_) / static_cast<qreal>(to_ms_ - from_ms_);
    cursor_line_->setLine(x, area.top(), x, area.bottom());
    cursor_line_->show();
}

bool TrendsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // From viewport pixels to the scene, then into the chart item's coordinates, the ones its
        // plot area is compared in.
        const QPointF at = chart_->mapFromScene(view_->mapToScene(move->position().toPoint()));
        const QRectF area = chart_->plotArea();
        // Moves outside the plot area leave the cursor where it was.
        if (area.contains(at) && to_ms_ > from_ms_) {
            const double share = (at.x() - area.left()) / area.width();
            set_cursor(from_ms_ +
                       static_cast<std::int64_t>(std::llround(share * static_cast<double>(to_ms_ - from_ms_))));
        }
    }
    // The event is always passed on, so the chart view still gets its drags and clicks for
    // zooming.
    return QWidget::eventFilter(watched, event);
}

std::vector<std::pair<std::int64_t, double>> TrendsWindow::drawn(std::size_t i) const {
    std::vector<std::pair<std::int64_t, double>> out;
    const auto it = decimations_.find(i);
    // A series that is not chosen has no decimation and gives an empty list.
    if (it == decimations_.end()) return out;
    for (const TrendPoint& p : it->second.points()) out.emplace_back(p.time_ms, p.value);
    return out;
}

void TrendsWindow::on_click_export() {
    // The suggested file name carries today's date in ISO form.
    const QString name = "Trends " + QDate::currentDate().toString(Qt::ISODate) + ".csv";
    const QString path =
        choosers_.save_file(this, "Export the trends", "CSV files (*.csv);;All files (*)", "csv", name);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    export_to(path);
}

bool TrendsWindow::export_to(const QString& path) {
    // Columns follow the choosing order, or every store series in store order when none is chosen.
    std::vector<std::size_t> columns = chosen_;
    if (columns.empty())
        for (std::size_t i = 0; i < store_.series().size(); ++i) columns.push_back(i);
    try {
        configs::write_text_file(path.toStdString(), store_.csv(columns));
        logging::info("Trends exported to " + path.toStdString() + " (" + std::to_string(store_.size()) + " samples)");
        return true;
    } catch (const std::exception& e) {
        logging::error(std::string("Export to file failed: ") + e.what());
        return false;
    }
}

}  // namespace gui
