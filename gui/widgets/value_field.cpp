#include "gui/widgets/value_field.h"

#include "gui/widgets/style.h"

namespace gui {

ValueField::ValueField(int chars, QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setLineWidth(1);
    setMidLineWidth(0);
    setFixedWidth(char_width(this, chars) + 2 * frameWidth() + 4);
    setMargin(0);
    // One line of text in its frame: the main window's rows are as low as that.
    setFixedHeight(fontMetrics().height() + 2 * frameWidth());
    set_colour("white");
}

void ValueField::set_colour(const QString& colour) { set_field_colour(this, colour); }

QString ValueField::colour() const { return field_colour(this); }

void ValueField::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    Q_EMIT double_clicked();
}

}  // namespace gui
