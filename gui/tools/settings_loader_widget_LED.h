// The Ze-DAD settings loader window: settings, access rights and the LED
// current table from signed JSON files, one file at a time or all three
// from one folder (the folder itself, not its sub-folders). The in-house
// release ("trovik") adds the identity options.
#pragma once
#include "gui/tools/settings_loader_panel.h"

namespace gui::settings_loader_widget_LED {

// "Configuration folder", "device's configuration", "Access control",
// "Current tables"; entries 120 characters wide.
const LoaderLook& led_loader_look();

class LoaderWidget : public SettingsLoaderPanel {
    Q_OBJECT
public:
    // The file rows, in screen order.
    enum Row { settings_row, access_row, current_row };

    LoaderWidget(QWidget* parent, SessionBridge& session, const QString& text = "Loader frame",
                 const std::string& config = "customer", FileChoosers choosers = FileChoosers::dialogs());

    void onclick_write_settings() { onclick_write(settings_row); }
    void onclick_write_access() { onclick_write(access_row); }
    void onclick_write_current_tables() { onclick_write(current_row); }
    void open_settings_file(std::optional<QString> path = std::nullopt) { open_file(settings_row, std::move(path)); }
    void open_access_file(std::optional<QString> path = std::nullopt) { open_file(access_row, std::move(path)); }
    void open_current_tables_file(std::optional<QString> path = std::nullopt) {
        open_file(current_row, std::move(path));
    }
};

}  // namespace gui::settings_loader_widget_LED
