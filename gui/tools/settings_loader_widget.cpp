/*
 * Gives the shared SettingsLoaderPanel this loader's look: a folder label, four file kinds kept in
 * the order of the header's Row enum, and an entry width of 100 characters.
 */
#include "gui/tools/settings_loader_widget.h"

namespace gui::settings_loader_widget {

const LoaderLook& ip_loader_look() {
    using configs::FileKind;
    // The look is a function-local static built on the first call, so every widget gets a
    // reference to one object that stays valid for the program's life.
    static const LoaderLook look{
        "Settings' folder",
        {{FileKind::Settings, "device's settings", "Load a setting file"},
         {FileKind::Access, "Access control", "Load an access file"},
         {FileKind::EnergyTable, "Energy tables", "Load an energy table file"},
         {FileKind::FtimeTable, "Ftime tables", "Load a ftime table file"}},
        100,
    };
    return look;
}

LoaderWidget::LoaderWidget(QWidget* parent, SessionBridge& session, const QString& text, const std::string& config,
                           FileChoosers choosers)
    : SettingsLoaderPanel(parent, session, text, config, std::move(choosers), ip_loader_look()) {}

}  // namespace gui::settings_loader_widget
