// How the windows look: the colour names of their fields, widths counted in
// characters, and the default font size.
#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace gui {

// Background colour of an entry or label by the colour names the windows use
// ("white", "greenyellow", "red", "yellow", "cornflowerblue", "grey", ...).
// The name stays readable through field_colour().
void set_field_colour(QWidget* field, const QString& colour);
QString field_colour(const QWidget* field);

// Width of `chars` digits in the widget's font.
int char_width(const QWidget* widget, int chars);
// At least `chars` digits wide, and never narrower than the label's text.
int label_width(const QLabel* label, int chars);

// The application's default font size, also for windows already open.
void set_default_font_size(int points);

}  // namespace gui
