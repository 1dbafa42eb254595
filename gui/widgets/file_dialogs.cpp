/*
 * Remembers a last-used folder for each chooser in the persistent store. The key is the title of
 * the top-level window plus the dialog title, so two windows asking the same question keep
 * separate folders. For example, window "Loader" and title "Open" become "Loader - Open", stored
 * as "folders/Loader - Open". last_folder reads the stored folder back and falls back to the home
 * folder. remember_folder_of writes it after each successful choice.
 */
#include "gui/widgets/file_dialogs.h"

#include "gui/widgets/remembered.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace gui {

namespace {

// The key is the chooser name under the "folders/" group, so all remembered folders sit together
// in the store.
QString folder_key(const QString& chooser) {
    QString name = chooser;
    // A slash would open a group of the store.
    name.replace('/', '_').replace('\\', '_');
    return "folders/" + name;
}

}  // namespace

QString chooser_key(const QWidget* parent, const QString& title) {
    // The top-level window's title is used, even when the parent is a widget nested inside that
    // window.
    const QString window = parent ? parent->window()->windowTitle() : QString();
    // Without a parent or a window title, the dialog title alone is the key.
    return window.isEmpty() ? title : window + " - " + title;
}

QString last_folder(const QString& chooser) {
    const QString folder = remembered(folder_key(chooser)).toString();
    // A folder that has gone since (an unplugged stick) is not offered.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void remember_folder_of(const QString& chooser, const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    // A directory is stored as it is; for a file, its containing folder is stored.
    remember(folder_key(chooser), info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString save_file_dialog(QWidget* parent, const QString& title, const QString& filters, const QString& suffix,
                         const QString& proposed_name) {
    const QString chooser = chooser_key(parent, title);
    // The dialog opens on the remembered folder with the proposed name already filled in.
    QFileDialog dialog(parent, title, QDir(last_folder(chooser)).filePath(proposed_name), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog appends this suffix when the typed name has none.
    dialog.setDefaultSuffix(suffix);
    // A cancelled dialog returns an empty string and remembers nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    remember_folder_of(chooser, chosen);
    return chosen;
}

}  // namespace gui
