// Small builders the main window's panels share: titled frames, tight
// grids, labels and buttons sized in characters.
#pragma once
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <string>

namespace gui {

QGroupBox* titled_frame(const QString& title, bool centred);
// Rows of fields as tight as a technician's screen needs them.
QGridLayout* compact_grid(QWidget* owner);
// At least `chars` wide; a longer text widens its column rather than being cut.
QLabel* left_label(const QString& text, int chars);
// A button `chars` wide (0: as wide as its text).
QPushButton* text_button(const QString& text, int chars);
// The 12 x 12-pixel "R"/"W" buttons of the setting rows.
QPushButton* pixel_button(const QString& text);
// Height of a row of fields: one line of the widget's font and a frame.
int row_height(const QWidget* widget);

QString qs(const std::string& s);

}  // namespace gui
