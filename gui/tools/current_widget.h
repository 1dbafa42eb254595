// The LED current table editor of the Ze-DAD: 12 current settings, each with
// its current, highest flash frequency and longest flash time.
#pragma once
#include "gui/tools/table_editor.h"

namespace gui {

// The grid of procedures::current_table_shape().
const TableLook& current_table_look();

class CurrentWidget : public TableEditor {
    Q_OBJECT
public:
    CurrentWidget(QWidget* parent, SessionBridge& session, const QString& text = "Current management",
                  FileChoosers choosers = FileChoosers::dialogs());
};

}  // namespace gui
