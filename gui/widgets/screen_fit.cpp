#include "gui/widgets/screen_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {

QRect available_area(const QWidget* window) {
    const QWidget* parent = window->parentWidget();
    const QScreen* screen = parent ? parent->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Moves the window's content into a scroll area; returns the size the
// window needs to show all of it, scroll bars included where they are needed.
QSize scroll_content(QWidget* window, QSize natural, QSize room) {
    auto* interior = new QWidget;
    interior->setLayout(window->layout());  // the layout and its widgets move in
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(interior);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);

    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    bool wide = natural.width() > room.width();
    bool tall = natural.height() > room.height();
    // A bar across one way takes room the other way.
    tall = tall || (wide && natural.height() + bar > room.height());
    wide = wide || (tall && natural.width() + bar > room.width());
    area->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    return natural + QSize(tall ? bar : 0, wide ? bar : 0);
}

}  // namespace

void show_fitted(QWidget* window) {
    const QRect area = available_area(window);
    const QSize room = area.size() - window_decorations;
    const QSize natural = window->sizeHint();
    if (window->layout() && (natural.width() > room.width() || natural.height() > room.height())) {
        // Fixed, as every tool window: as large as the room allows.
        window->setFixedSize(scroll_content(window, natural, room).boundedTo(room));
    } else {
        window->resize(natural);
    }

    QRect frame(QPoint(0, 0), window->size() + window_decorations);
    frame.moveCenter(window->parentWidget() ? window->parentWidget()->frameGeometry().center() : area.center());
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    window->move(x, y);
    window->show();
}

}  // namespace gui
