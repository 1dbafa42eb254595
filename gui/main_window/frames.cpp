/*
 * Creates the small widgets the panels share. Labels and buttons are sized in character widths of
 * their own font, and field grids get tight margins and spacing.
 */
#include "gui/main_window/frames.h"

#include "gui/widgets/style.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <string>

namespace gui {

namespace {
// Side length of pixel_button's square.
constexpr int rw_button_px = 12;
}

QGroupBox* titled_frame(const QString& title, bool centred) {
    auto* f = new QGroupBox(title);
    if (centred) f->setAlignment(Qt::AlignHCenter);
    return f;
}

QGridLayout* compact_grid(QWidget* owner) {
    auto* g = new QGridLayout(owner);
    g->setContentsMargins(6, 2, 6, 3);
    g->setVerticalSpacing(1);
    g->setHorizontalSpacing(4);
    return g;
}

QLabel* left_label(const QString& text, int chars) {
    auto* l = new QLabel(text);
    l->setMinimumWidth(char_width(l, chars));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QPushButton* text_button(const QString& text, int chars) {
    auto* b = new QPushButton(text);
    // A zero or negative count keeps the natural width; otherwise the width is chars characters
    // plus 10 pixels.
    if (chars > 0) b->setFixedWidth(char_width(b, chars) + 10);
    return b;
}

QPushButton* pixel_button(const QString& text) {
    auto* b = new QPushButton(text);
    b->setFixedSize(rw_button_px, rw_button_px);
    b->setStyleSheet("QPushButton { padding: 0px; }");
    return b;
}

// E.g. a font height of 14 pixels gives 16.
int row_height(const QWidget* widget) { return widget->fontMetrics().height() + 2; }

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace gui
