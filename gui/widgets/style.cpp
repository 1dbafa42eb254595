/*
 * A field is coloured through its palette, and the colour's name is kept as a dynamic property, so
 * it reads back as the same text. Widths are measured in digits of the widget's own font.
 */
#include "gui/widgets/style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {
constexpr const char* colour_property = "field_colour";
}

void set_field_colour(QWidget* field, const QString& colour) {
    QPalette p = field->palette();
    // Base colours entries and Window colours labels, which also need autoFillBackground, so one
    // call serves either kind of field.
    p.setColor(QPalette::Base, QColor(colour));
    p.setColor(QPalette::Window, QColor(colour));
    field->setPalette(p);
    field->setAutoFillBackground(true);
    field->setProperty(colour_property, colour);
}

QString field_colour(const QWidget* field) { return field->property(colour_property).toString(); }

int char_width(const QWidget* widget, int chars) {
    // Widths in characters are counted in digits, which is what the fields hold.
    return QFontMetrics(widget->font()).horizontalAdvance(QString(chars, QChar('0')));
}

int label_width(const QLabel* label, int chars) {
    // If the label's text is wider than `chars` digits, the text's width wins, so the text is
    // never cut.
    return std::max(char_width(label, chars), label->sizeHint().width());
}

void set_default_font_size(int points) {
    QFont font = QApplication::font();
    font.setPointSize(points);
    QApplication::setFont(font);
}

}  // namespace gui
