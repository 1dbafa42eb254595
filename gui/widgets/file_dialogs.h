// File dialogs that open in the last folder the user chose a file or a
// folder in, kept between runs (the home folder the first time).
#pragma once
#include <QString>

class QWidget;

namespace gui {

QString last_folder();
// Remembers the folder of `path` (a file) or `path` itself (a folder); an
// empty path, a cancelled dialog, changes nothing.
void remember_folder_of(const QString& path);

// A save dialog in the last folder proposing `proposed_name`; `filters` as
// for QFileDialog ("A (*.a);;B (*)"), `suffix` (without the dot) added to a
// name typed without one. Empty when cancelled.
QString save_file_dialog(QWidget* parent, const QString& title, const QString& filters, const QString& suffix,
                         const QString& proposed_name = {});

}  // namespace gui
