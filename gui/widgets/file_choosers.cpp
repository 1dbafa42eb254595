/*
 * Builds the real path choosers. The open-file and open-folder dialogs look up and save their
 * folder themselves, through chooser_key, last_folder and remember_folder_of. The save dialog
 * hands everything to save_file_dialog, which does the same. A cancelled dialog returns an empty
 * string, which remember_folder_of ignores, so the stored folder is left unchanged.
 */
#include "gui/widgets/file_choosers.h"

#include "gui/widgets/file_dialogs.h"

#include <QFileDialog>

namespace gui {

FileChoosers FileChoosers::dialogs() {
    // Every dialog opens in the last folder its chooser used, in this run or an earlier one.
    FileChoosers c;
    // The folder of a chosen file is remembered, not the file itself, so the next open starts
    // beside it.
    c.open_file = [](QWidget* parent, const QString& title, const QString& filter) {
        const QString chooser = chooser_key(parent, title);
        const QString chosen = QFileDialog::getOpenFileName(parent, title, last_folder(chooser), filter);
        remember_folder_of(chooser, chosen);
        return chosen;
    };
    // For a chosen directory, that directory itself becomes the folder to reopen.
    c.open_folder = [](QWidget* parent, const QString& title) {
        const QString chooser = chooser_key(parent, title);
        const QString chosen = QFileDialog::getExistingDirectory(parent, title, last_folder(chooser));
        remember_folder_of(chooser, chosen);
        return chosen;
    };
    c.save_file = [](QWidget* parent, const QString& title, const QString& filters, const QString& suffix,
                     const QString& proposed_name) {
        return save_file_dialog(parent, title, filters, suffix, proposed_name);
    };
    return c;
}

}  // namespace gui
