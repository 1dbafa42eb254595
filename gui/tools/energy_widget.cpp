/*
 * Builds the energy table editor's look once and passes it to TableEditor, which does all the
 * drawing and device work; EnergyWidget only picks this look.
 */
#include "gui/tools/energy_widget.h"

namespace gui {

namespace {

TableLook make_energy_look() {
    TableLook s;
    s.table = &procedures::energy_table_shape();
    s.default_title = "Energy management";
    s.commands_title = "Commands";
    s.button_texts = {"Read from device", "Write to device", "Import from file", "Export to file", "Save tables"};
    // The flag TableEditor reads for writing: set here, left false in the current look.
    s.write_needs_key = true;
    s.corner_label = "Energy level ->";
    s.label_chars = 13;
    s.row_labels = {"Energy (J/100)", QString::fromUtf8("Start ftime (µs)"), QString::fromUtf8("Min ftime (µs)"),
                    QString::fromUtf8("Max ftime (µs)")};
    // The energy level headers count from 0, so 16 levels show 0 to 15.
    s.first_header = 0;
    s.row_backgrounds = {"lightgrey", "white"};
    s.chooser_title = "Load an energy table file";
    return s;
}

}  // namespace

const TableLook& energy_table_look() {
    // Built on the first call and returned unchanged after, so every energy editor shares this
    // look.
    static const TableLook look = make_energy_look();
    return look;
}

EnergyWidget::EnergyWidget(QWidget* parent, SessionBridge& session, const QString& text, FileChoosers choosers)
    : TableEditor(parent, session, energy_table_look(), text, std::move(choosers)) {}

}  // namespace gui
