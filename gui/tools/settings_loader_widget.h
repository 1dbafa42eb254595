// The Ri-ZE settings loader window: settings, access rights, energy table
// and flash-time table from signed JSON files, one file at a time or all
// four from one folder and the folders below it. "Write all" saves both
// tables with one SAVE_TABLES after both. The factory release adds the
// identity options and "Clear counters". The device loader embeds one.
#pragma once
#include "gui/tools/settings_loader_panel.h"

namespace gui::settings_loader_widget {

// "Settings' folder", "device's settings", "Access control", "Energy
// tables", "Ftime tables"; entries 100 characters wide.
const LoaderLook& ip_loader_look();

class LoaderWidget : public SettingsLoaderPanel {
    Q_OBJECT
public:
    // The file rows, in screen order.
    enum Row { settings_row, access_row, energy_row, ftime_row };

    LoaderWidget(QWidget* parent, SessionBridge& session, const QString& text = "Loader frame",
                 const std::string& config = "customer", FileChoosers choosers = FileChoosers::dialogs());

    void onclick_write_settings() { onclick_write(settings_row); }
    void onclick_write_access() { onclick_write(access_row); }
    void onclick_write_energy_tables() { onclick_write(energy_row); }
    void onclick_write_ftime_tables() { onclick_write(ftime_row); }
    void open_settings_file(std::optional<QString> path = std::nullopt) { open_file(settings_row, std::move(path)); }
    void open_access_file(std::optional<QString> path = std::nullopt) { open_file(access_row, std::move(path)); }
    void open_energy_tables_file(std::optional<QString> path = std::nullopt) { open_file(energy_row, std::move(path)); }
    void open_ftime_tables_file(std::optional<QString> path = std::nullopt) { open_file(ftime_row, std::move(path)); }
};

}  // namespace gui::settings_loader_widget
