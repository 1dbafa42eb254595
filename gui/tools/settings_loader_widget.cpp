#include "gui/tools/settings_loader_widget.h"

namespace gui::settings_loader_widget {

const LoaderLook& ip_loader_look() {
    static const LoaderLook look{
        &procedures::ip_loader_shape(),
        "Settings' folder",
        {"device's settings", "Access control", "Energy tables", "Ftime tables"},
        {"Load a setting file", "Load an access file", "Load an energy table file", "Load a ftime table file"},
        100,
    };
    return look;
}

LoaderWidget::LoaderWidget(QWidget* parent, devices::Device& device, const QString& text, const std::string& config,
                           LockParent lock_parent, FileChoosers choosers)
    : SettingsLoaderPanel(parent, device, text, config, std::move(lock_parent), std::move(choosers), ip_loader_look()) {
}

}  // namespace gui::settings_loader_widget
