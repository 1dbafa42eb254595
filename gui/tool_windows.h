// The maintenance tool windows (settings loader, bootloader panel, current
// table editor): the functions that open them from the main window, and the
// small pieces they share (file choosers that tests can replace, field colours).
#pragma once
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QWidget;

namespace devices {
class ZeDAD;
}

namespace gui {

class BootWidget;
class CurrentWidget;
class LoaderWidget;

// The dialogs a tool opens to ask for a path. Each returns the chosen path,
// or an empty string when the user cancels. Tests hand in their own.
struct FileChoosers {
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)> open_file;
    std::function<QString(QWidget* parent, const QString& title)> open_folder;
    // `filters` as for QFileDialog ("A (*.a);;B (*)"), `suffix` without the dot.
    std::function<QString(QWidget* parent, const QString& title, const QString& filters, const QString& suffix)>
        save_file;

    // The real file dialogs.
    static FileChoosers dialogs();
};

// Background colour of an entry or label by the colour names the windows use
// ("white", "greenyellow", "red", "yellow", "cornflowerblue", "grey", ...).
// The name stays readable through field_colour().
void set_field_colour(QWidget* field, const QString& colour);
QString field_colour(const QWidget* field);

// Width of `chars` digits in the widget's font.
int char_width(const QWidget* widget, int chars);
// At least `chars` digits wide, and never narrower than the label's text.
int label_width(const QLabel* label, int chars);

// Locks or unlocks the calling window (the main window's lock_ui).
using LockParent = std::function<void(bool)>;

// Each opens a new top-level, fixed-size window owned by `parent` and
// deleted when closed; the returned panel lives as long as its window.
BootWidget* open_bootloader_window(QWidget* parent, devices::ZeDAD& device, const std::string& config,
                                   LockParent lock_parent, FileChoosers choosers = FileChoosers::dialogs());
LoaderWidget* open_settings_loader_window(QWidget* parent, devices::ZeDAD& device, const std::string& config,
                                          LockParent lock_parent,
                                          FileChoosers choosers = FileChoosers::dialogs());
CurrentWidget* open_current_table_window(QWidget* parent, devices::ZeDAD& device,
                                         FileChoosers choosers = FileChoosers::dialogs());

}  // namespace gui
