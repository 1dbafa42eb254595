/*
 * Builds the flash-time editor's look once, with one labelled row per voltage level of the shape,
 * and passes it to TableEditor, which runs the grid and the buttons.
 */
#include "gui/tools/ftime_widget.h"

namespace gui {

namespace {

TableLook make_ftime_look() {
    const procedures::TableShape& shape = procedures::ftime_table_shape();
    TableLook s;
    s.table = &shape;
    s.default_title = "Ftime management";
    s.commands_title = "Ftime tables";
    s.button_texts = {"Read from device", "Write to device", "Import from file", "Export to file", "Save tables"};
    s.write_needs_key = true;
    s.grid_title = "Ftime tables";
    s.corner_label = "Energy level ->";
    s.label_chars = 13;
    // Corner and headers go on white here; the current and energy looks leave these flags at their
    // defaults.
    s.corner_on_white = true;
    s.headers_on_white = true;
    // Row labels follow shape.rows, so a shape of 32 rows gets "Voltage level 0" to "Voltage level
    // 31".
    for (int row = 0; row < shape.rows; ++row) s.row_labels.push_back("Voltage level " + QString::number(row));
    s.first_header = 0;
    s.row_backgrounds = {"lightgrey", "white"};  // even voltage levels grey
    s.chooser_title = "Load a ftime table file";
    return s;
}

}  // namespace

const TableLook& ftime_table_look() {
    // Built on the first call, so every ftime editor shares this one look.
    static const TableLook look = make_ftime_look();
    return look;
}

FtimeWidget::FtimeWidget(QWidget* parent, SessionBridge& session, const QString& text, FileChoosers choosers)
    : TableEditor(parent, session, ftime_table_look(), text, std::move(choosers)) {}

}  // namespace gui
