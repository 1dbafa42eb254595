// The LED current table editor of the Ze-DAD: 12 current settings, each with
// its current, highest flash frequency and longest flash time.
#pragma once
#include "gui/table_editor.h"

namespace gui {

// File members CURRENT_<j>, MAX_FREQUENCY_<j>, MAX_FTIME_<j>; registers from 1024.
const TableShape& current_table_shape();

class CurrentWidget : public TableEditor {
    Q_OBJECT
public:
    CurrentWidget(QWidget* parent, devices::Device& device, const QString& text = "Current management",
                  FileChoosers choosers = FileChoosers::dialogs());
};

}  // namespace gui
