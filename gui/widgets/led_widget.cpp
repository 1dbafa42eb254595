/*
 * Draws a round lamp from three stored values: diameter, colour and lit state. set_colour and
 * set_on both go through set_state, so every change passes the same check, and update() schedules
 * a repaint only when the colour or the lit state actually differs.
 */
#include "gui/widgets/led_widget.h"

#include <QPainter>
#include <QRadialGradient>

namespace gui {

namespace {

// Each named colour gets its lit RGB value; grey, and any value outside the enum, falls through to
// the same light grey.
QColor lit_colour(LedWidget::Colour c) {
    switch (c) {
        case LedWidget::Colour::green: return QColor(0x20, 0xd0, 0x20);
        case LedWidget::Colour::yellow: return QColor(0xf0, 0xd0, 0x00);
        case LedWidget::Colour::red: return QColor(0xe0, 0x10, 0x10);
        case LedWidget::Colour::grey: break;
    }
    return QColor(0xa0, 0xa0, 0xa0);
}

// A dark lamp keeps a hint of its colour so that the user sees which one it is.
QColor face_colour(LedWidget::Colour c, bool on) {
    const QColor lit = lit_colour(c);
    return on ? lit : lit.darker(260);
}

}  // namespace

LedWidget::LedWidget(int size, Colour colour, bool on, QWidget* parent)
    : QWidget(parent), size_(size), colour_(colour), on_(on) {
    // One pixel of margin on each side keeps the outline, drawn from (1,1), from being clipped; a
    // 10-pixel lamp takes 12 by 12.
    setFixedSize(size_ + 2, size_ + 2);
}

void LedWidget::set_colour(Colour colour) { set_state(colour, on_); }

void LedWidget::set_on(bool on) { set_state(colour_, on); }

void LedWidget::set_state(Colour colour, bool on) {
    if (colour == colour_ && on == on_) return;
    colour_ = colour;
    on_ = on;
    update();
}

LedWidget::Colour LedWidget::from_flag_colour(const std::string& name) {
    if (name == "VERT") return Colour::green;
    if (name == "JAUNE") return Colour::yellow;
    if (name == "ROUGE") return Colour::red;
    return Colour::grey;
}

QSize LedWidget::sizeHint() const { return {size_ + 2, size_ + 2}; }

void LedWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size_, size_);
    const QColor face = face_colour(colour_, on_);
    // The gradient's focus sits a fifth of the diameter up and left of centre, which gives the
    // lamp its highlight; a 10-pixel lamp centred at (6,6) has its focus at (4,4) and a radius of
    // 7. A lit lamp's highlight is brighter (160%) than a dark one's (120%).
    QRadialGradient g(r.center() - QPointF(size_ / 5.0, size_ / 5.0), size_ * 0.7);
    g.setColorAt(0, face.lighter(on_ ? 160 : 120));
    g.setColorAt(1, face);
    p.setBrush(g);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.drawEllipse(r);
}

}  // namespace gui
