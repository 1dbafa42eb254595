/*
 * Paints the chart's curves through the given function, clipped to the plot area, which is also
 * the item's bounds.
 */
#include "gui/trends/trend_curves.h"

#include <QPainter>

namespace gui {

void TrendCurves::set_area(const QRectF& area) {
    if (area == area_) return;
    prepareGeometryChange();
    area_ = area;
}

void TrendCurves::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->save();
    painter->setClipRect(area_);
    paint_(painter, area_);
    painter->restore();
}

}  // namespace gui
