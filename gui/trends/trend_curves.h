// The curves of the trends chart, painted straight into the chart's plot
// area: the chart keeps its axes, grid and legend, and a curve of
// thousands of points costs one polyline per paint instead of the chart's
// geometry work on every change.
#pragma once
#include <QGraphicsItem>

#include <functional>

namespace gui {

class TrendCurves : public QGraphicsItem {
public:
    using Painter = std::function<void(QPainter* painter, const QRectF& area)>;
    explicit TrendCurves(Painter paint) : paint_(std::move(paint)) {}

    // The plot area, in the chart's scene.
    void set_area(const QRectF& area);

    QRectF boundingRect() const override { return area_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    Painter paint_;
    QRectF area_;
};

}  // namespace gui
