#include "gui/widgets/file_choosers.h"

#include <QFileDialog>

namespace gui {

FileChoosers FileChoosers::dialogs() {
    FileChoosers c;
    c.open_file = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
    c.open_folder = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
    };
    c.save_file = [](QWidget* parent, const QString& title, const QString& filters, const QString& suffix) {
        QFileDialog dialog(parent, title, QString(), filters);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    return c;
}

}  // namespace gui
