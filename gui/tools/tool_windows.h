// The maintenance tool windows (settings loaders, bootloader panel, table
// editors): the functions that open them, and the openers the program hands
// the main window for its menu items.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"

#include <QString>

#include <string>

class QWidget;

namespace configs {
struct Configuration;
}
namespace gui {

class SessionBridge;

class CurrentWidget;
class EnergyWidget;
class FtimeWidget;
namespace boot_widget_LED {
class BootWidget;
}
namespace boot_widget {
class BootWidget;
}
namespace loader_widget {
class LoaderWidget;
}
namespace settings_loader_widget_LED {
class LoaderWidget;
}
namespace settings_loader_widget {
class LoaderWidget;
}

// A new top-level window owned by `parent`, deleted on close, sized to its
// panel (laid out in its vertical layout); see show_fitted() for a panel
// larger than the screen.
QWidget* new_tool_window(QWidget* parent, const QString& title);

// Each opens a new top-level window owned by `parent`, inside the screen
// and scrolled where the screen is too small for it, deleted when closed;
// the returned panel lives as long as its window.
// The Ze-DAD's bootloader panel.
boot_widget_LED::BootWidget* open_bootloader_window(QWidget* parent, SessionBridge& session, const std::string& config,

                                                    FileChoosers choosers = FileChoosers::dialogs());
// The Ri-ZE's bootloader panel, for both processors; `session` must drive a
// kind with two processors (else core::ValueError).
boot_widget::BootWidget* open_ip_bootloader_window(QWidget* parent, SessionBridge& session, const std::string& config,

                                                   FileChoosers choosers = FileChoosers::dialogs());
// The device loader (BT firmware, configuration, HT firmware from one
// folder); `session` must drive a kind with two processors.
loader_widget::LoaderWidget* open_device_loader_window(QWidget* parent, SessionBridge& session,
                                                       const std::string& config,
                                                       FileChoosers choosers = FileChoosers::dialogs());
// The Ze-DAD's settings loader.
settings_loader_widget_LED::LoaderWidget* open_settings_loader_window(QWidget* parent, SessionBridge& session,
                                                                      const std::string& config,
                                                                      FileChoosers choosers = FileChoosers::dialogs());
// The Ri-ZE's settings loader.
settings_loader_widget::LoaderWidget* open_ip_settings_loader_window(QWidget* parent, SessionBridge& session,
                                                                     const std::string& config,
                                                                     FileChoosers choosers = FileChoosers::dialogs());
// The table editors set the application's default font to 8 points.
CurrentWidget* open_current_table_window(QWidget* parent, SessionBridge& session,
                                         FileChoosers choosers = FileChoosers::dialogs());
EnergyWidget* open_energy_table_window(QWidget* parent, SessionBridge& session,
                                       FileChoosers choosers = FileChoosers::dialogs());
FtimeWidget* open_ftime_table_window(QWidget* parent, SessionBridge& session,
                                     FileChoosers choosers = FileChoosers::dialogs());

// The tool windows this build carries, by the menu item that opens them.
ToolOpeners tool_openers(const configs::Configuration& config);

}  // namespace gui
