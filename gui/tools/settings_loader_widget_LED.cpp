/*
 * Gives the shared SettingsLoaderPanel this loader's look: a folder label, three file kinds
 * (settings, access, current table) kept in the order of the header's Row enum, and a
 * 120-character entry width.
 */
#include "gui/tools/settings_loader_widget_LED.h"

namespace gui::settings_loader_widget_LED {

const LoaderLook& led_loader_look() {
    using configs::FileKind;
    // Built once on the first call as a function-local static, so the returned reference stays
    // valid for the program's life.
    static const LoaderLook look{
        "Configuration folder",
        {{FileKind::Settings, "device's configuration", "Load a setting file"},
         {FileKind::Access, "Access control", "Load an access file"},
         {FileKind::CurrentTable, "Current tables", "Load an current table file"}},
        120,
    };
    return look;
}

LoaderWidget::LoaderWidget(QWidget* parent, SessionBridge& session, const QString& text, const std::string& config,
                           FileChoosers choosers)
    : SettingsLoaderPanel(parent, session, text, config, std::move(choosers), led_loader_look()) {}

}  // namespace gui::settings_loader_widget_LED
