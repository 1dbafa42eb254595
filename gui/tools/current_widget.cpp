/*
 * Builds the current table editor's look once and hands it to TableEditor, which draws the grid
 * and runs the buttons; CurrentWidget adds nothing but this choice of look.
 */
#include "gui/tools/current_widget.h"

namespace gui {

namespace {

TableLook make_current_look() {
    TableLook s;
    s.table = &procedures::current_table_shape();
    s.default_title = "Current management";
    s.commands_title = "Commands";
    s.button_texts = {"Read from device", "Write to device", "Load from file", "Save to file", "Save tables"};
    // Unlike the energy and ftime looks, writing here is not gated on a key, and the column
    // headers count from 1 rather than 0.
    s.write_needs_key = false;
    s.corner_label = "Current Setting ->";
    s.label_chars = 17;
    s.row_labels = {"Current (mA)", "Max Frequency (Hz)", QString::fromUtf8("Max ftime (µs)")};
    s.first_header = 1;
    s.row_backgrounds = {"lightgrey", "white"};
    s.chooser_title = "Load an current table file";
    return s;
}

}  // namespace

const TableLook& current_table_look() {
    // Built on the first call; every later call returns the same object, so all current editors
    // share one look.
    static const TableLook look = make_current_look();
    return look;
}

CurrentWidget::CurrentWidget(QWidget* parent, SessionBridge& session, const QString& text, FileChoosers choosers)
    : TableEditor(parent, session, current_table_look(), text, std::move(choosers)) {}

}  // namespace gui
