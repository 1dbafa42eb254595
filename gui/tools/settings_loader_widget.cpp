#include "gui/tools/settings_loader_widget.h"

namespace gui::settings_loader_widget {

const LoaderLook& ip_loader_look() {
    using configs::FileKind;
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

LoaderWidget::LoaderWidget(QWidget* parent, devices::Device& device, const QString& text, const std::string& config,
                           LockParent lock_parent, FileChoosers choosers)
    : SettingsLoaderPanel(parent, device, text, config, std::move(lock_parent), std::move(choosers), ip_loader_look()) {
}

}  // namespace gui::settings_loader_widget
