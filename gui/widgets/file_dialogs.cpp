#include "gui/widgets/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace gui {

namespace {

constexpr const char* key = "files/last_folder";

}  // namespace

QString last_folder() {
    const QString folder = QSettings().value(key).toString();
    // A folder that has gone since (an unplugged stick) is not offered.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void remember_folder_of(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    QSettings().setValue(key, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString save_file_dialog(QWidget* parent, const QString& title, const QString& filters, const QString& suffix,
                         const QString& proposed_name) {
    QFileDialog dialog(parent, title, QDir(last_folder()).filePath(proposed_name), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    remember_folder_of(chosen);
    return chosen;
}

}  // namespace gui
