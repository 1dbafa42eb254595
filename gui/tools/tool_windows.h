// The maintenance tool windows (settings loader, bootloader panel, current
// table editor): the functions that open them, and the openers the program
// hands the main window for its menu items.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"

#include <QString>

#include <string>

class QWidget;

namespace configs {
struct Configuration;
}
namespace devices {
class Device;
}

namespace gui {

class BootWidget;
class CurrentWidget;
class LoaderWidget;

// A new top-level window owned by `parent`, deleted on close, sized to its
// panel (laid out in its vertical layout) and not resizable.
QWidget* new_tool_window(QWidget* parent, const QString& title);

// Each opens a new top-level, fixed-size window owned by `parent` and
// deleted when closed; the returned panel lives as long as its window.
BootWidget* open_bootloader_window(QWidget* parent, devices::Device& device, const std::string& config,
                                   LockParent lock_parent, FileChoosers choosers = FileChoosers::dialogs());
LoaderWidget* open_settings_loader_window(QWidget* parent, devices::Device& device, const std::string& config,
                                          LockParent lock_parent,
                                          FileChoosers choosers = FileChoosers::dialogs());
CurrentWidget* open_current_table_window(QWidget* parent, devices::Device& device,
                                         FileChoosers choosers = FileChoosers::dialogs());

// The tool windows this build carries, by the menu item that opens them.
ToolOpeners tool_openers(const configs::Configuration& config);

}  // namespace gui
