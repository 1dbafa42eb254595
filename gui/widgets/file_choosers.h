// The dialogs a window opens to ask for a path, replaceable in tests. The
// real ones open in the last folder their own chooser used, kept between runs.
#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace gui {

// Each returns the chosen path, or an empty string when the user cancels.
struct FileChoosers {
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)> open_file;
    std::function<QString(QWidget* parent, const QString& title)> open_folder;
    // `filters` as for QFileDialog ("A (*.a);;B (*)"), `suffix` without the
    // dot; `proposed_name` is the name the dialog offers.
    std::function<QString(QWidget* parent, const QString& title, const QString& filters, const QString& suffix,
                          const QString& proposed_name)>
        save_file;

    // The real file dialogs.
    static FileChoosers dialogs();
};

}  // namespace gui
