/*
 * The scroll area scrolls vertically only, and its minimum width follows the interior's minimum
 * width. It watches the interior's layout requests to keep the two in step.
 */
#include "gui/widgets/scrollable_frame.h"

#include <QEvent>
#include <QScrollBar>

namespace gui {

VerticalScrolledFrame::VerticalScrolledFrame(QWidget* parent) : QScrollArea(parent), interior_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The interior is stretched to the viewport's width, never narrower than it asks.
    setWidgetResizable(true);
    setWidget(interior_);
    interior_->installEventFilter(this);
    resize(200, 300);
}

QSize VerticalScrolledFrame::sizeHint() const {
    const QSize inner = interior_->sizeHint();
    return {inner.width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
            inner.height() + 2 * frameWidth()};
}

bool VerticalScrolledFrame::eventFilter(QObject* watched, QEvent* event) {
    // A LayoutRequest means the interior's size needs changed, so the width is worked out again
    // before the base class handles the event.
    if (watched == interior_ && event->type() == QEvent::LayoutRequest) follow_interior_width();
    return QScrollArea::eventFilter(watched, event);
}

void VerticalScrolledFrame::follow_interior_width() {
    // The interior's minimum width plus the scroll bar and both frame edges, so the always-on bar
    // never covers content; the minimum is set only when it changes.
    const int wanted =
        interior_->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    if (minimumWidth() != wanted) setMinimumWidth(wanted);
    updateGeometry();
}

}  // namespace gui
