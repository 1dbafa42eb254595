// File dialogs that open in the last folder the user chose a file or a
// folder in with the same chooser, kept between runs (the home folder the
// first time). A chooser is known by its window and its dialog's title, so
// that the bootloader's firmware folder and a table editor's export folder
// are remembered apart.
#pragma once
#include <QString>

class QWidget;

namespace gui {

// The chooser a dialog titled `title` opened over `parent` stands for.
QString chooser_key(const QWidget* parent, const QString& title);

QString last_folder(const QString& chooser);
// Remembers the folder of `path` (a file) or `path` itself (a folder) for
// the chooser; an empty path, a cancelled dialog, changes nothing.
void remember_folder_of(const QString& chooser, const QString& path);

// A save dialog in its chooser's last folder proposing `proposed_name`;
// `filters` as for QFileDialog ("A (*.a);;B (*)"), `suffix` (without the
// dot) added to a name typed without one. Empty when cancelled.
QString save_file_dialog(QWidget* parent, const QString& title, const QString& filters, const QString& suffix,
                         const QString& proposed_name = {});

}  // namespace gui
