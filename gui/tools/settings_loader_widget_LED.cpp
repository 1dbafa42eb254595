#include "gui/tools/settings_loader_widget_LED.h"

namespace gui::settings_loader_widget_LED {

const LoaderLook& led_loader_look() {
    static const LoaderLook look{
        &procedures::led_loader_shape(),
        "Configuration folder",
        {"device's configuration", "Access control", "Current tables"},
        {"Load a setting file", "Load an access file", "Load an current table file"},
        120,
    };
    return look;
}

LoaderWidget::LoaderWidget(QWidget* parent, devices::Device& device, const QString& text, const std::string& config,
                           LockParent lock_parent, FileChoosers choosers)
    : SettingsLoaderPanel(parent, device, text, config, std::move(lock_parent), std::move(choosers),
                          led_loader_look()) {}

}  // namespace gui::settings_loader_widget_LED
