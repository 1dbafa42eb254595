// The energy table editor of the flash-tube kinds: 16 energy levels, each
// with its energy and its start, lowest and highest flash time.
#pragma once
#include "gui/tools/table_editor.h"

namespace gui {

// The grid of procedures::energy_table_shape().
const TableLook& energy_table_look();

class EnergyWidget : public TableEditor {
    Q_OBJECT
public:
    // Every button but "Read from device" needs the driver's factory key.
    EnergyWidget(QWidget* parent, SessionBridge& session, const QString& text = "Energy management",
                 FileChoosers choosers = FileChoosers::dialogs());
};

}  // namespace gui
