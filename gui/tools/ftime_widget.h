// The flash-time table editor of the Ri-ZE: one flash time for each of 16
// energy levels (columns) and 32 voltage levels (rows), 512 fields, read
// and written in 8 blocks of 64.
#pragma once
#include "gui/tools/table_editor.h"

namespace gui {

// The grid of procedures::ftime_table_shape().
const TableLook& ftime_table_look();

class FtimeWidget : public TableEditor {
    Q_OBJECT
public:
    // Every button but "Read from device" needs the driver's factory key.
    FtimeWidget(QWidget* parent, SessionBridge& session, const QString& text = "Ftime management",
                FileChoosers choosers = FileChoosers::dialogs());
};

}  // namespace gui
