// The main window: serial port panel, menus and controls on top; the
// commands, setting rows, supervision, flags and (when configured)
// diagnostics panels in the centre; the log panel at the bottom. Refreshes
// the supervision registers and the access rights every second while the
// port is open, and opens the tool windows it was given.
#pragma once
#include "gui/main_window/diagnostics_panel.h"
#include "gui/widgets/disabled_widgets.h"
#include "gui/widgets/tool_opener.h"
#include "trov_modbus/feedback.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QPushButton;
class QTimer;

namespace configs {
struct Configuration;
}
namespace devices {
class Device;
struct Register;
}  // namespace devices
namespace trov_modbus {
class Modbus;
}

namespace gui {

class ComWidget;
class CommandsPanel;
class FlagsPanel;
class LogWidget;
class SettingRowsPanel;
class SupervisionPanel;
class TrendStore;
class TrendsWindow;

class View : public QWidget {
    Q_OBJECT
public:
    // `tools` open the tool windows of the menu items (none: such an item
    // says it has no action). `screen` replaces the size of the screen the
    // window opens on (tests of the layout rule).
    View(trov_modbus::Modbus& link, devices::Device& device, const configs::Configuration& config,
         ToolOpeners tools = {}, std::optional<QSize> screen = std::nullopt);
    ~View() override;

    // Handlers.
    void one_sec_tick();
    void refresh();
    // A tool's lock while it works; the unlock gives back what the port's
    // state allows (the controls as they were, none when the port was lost).
    void lock_ui(bool state);
    // Puts the window in its closed-port state when the link closed itself.
    void check_port();
    void on_open_com();
    void on_close_com();
    // The port stays open and the address names another device.
    void on_device_changed();
    void read_all_ro();
    void read_access();
    void on_click_item(const std::string& name);
    void on_click_force_unlock();
    // "Trends": its window, made once and brought to the front after.
    void on_click_trends();
    // A tool wrote the device: its settings are read again as soon as the
    // window is unlocked.
    void on_device_written();
    void GUI_output_handler(const trov_modbus::Feedback& record);

    // The period of the tick (1000 ms); takes effect at once.
    void set_tick_period(int ms);

    bool autorefresh() const;
    bool force_unlock() const;
    // The STATUS flags "Factory access" and "Bootloader" as last read.
    bool factory_access() const { return factory_access_; }
    bool bootloader() const { return bootloader_; }
    // Set by lock_ui(true) and cleared by lock_ui(false) or any "Auto-Refresh" click.
    bool refresh_inhibited() const { return inhibit_refresh_; }
    // True when the centre scrolls: the window would not fit the screen
    // otherwise, or a factory build on a screen below 1080 pixels.
    bool scrolled() const { return scrolled_; }
    const LinkErrorCounts& link_errors() const { return link_errors_; }
    // Every good supervision reading of this run, for the "Trends" window.
    const TrendStore& trends() const { return *trends_; }
    TrendStore& trends() { return *trends_; }
    QPushButton* trends_button() const { return trends_button_; }
    // Null until "Trends" is clicked, and after its window is closed.
    TrendsWindow* trends_window() const;

    SettingRowsPanel& setting_rows() const { return *setting_rows_; }
    SupervisionPanel& supervision() const { return *supervision_; }
    FlagsPanel& flags() const { return *flags_; }
    CommandsPanel& commands() const { return *commands_; }
    // Null unless the configuration has a diagnostics area.
    DiagnosticsPanel* diagnostics() const { return diagnostics_; }
    ComWidget* com_widget() const { return com_widget_; }
    LogWidget* log_widget() const { return log_widget_; }
    QCheckBox* autorefresh_box() const { return autorefresh_; }
    // Null unless the release is a factory one.
    QCheckBox* force_unlock_box() const { return force_unlock_; }
    const std::vector<QPushButton*>& menu_buttons() const { return menu_buttons_; }
    // Controls enabled only while the port is open.
    const std::vector<QWidget*>& open_only_widgets() const { return open_only_; }

private:
    void creer_widgets();
    // Puts the centre (and, when `sideways`, the top frame) into a scrolled
    // frame and sizes the window to the room the screen leaves it, at most
    // its `natural` size.
    void scroll_centre(QWidget* top, QWidget* content, QSize natural, bool sideways);
    QWidget* build_top_frame();
    void build_centre(QGridLayout* grid);
    void set_open_only_enabled(bool enabled);
    // The tool windows opened from this window (top-level children, not dialogs).
    std::vector<QWidget*> tool_windows() const;
    // Port closed, device restarted or gone: the values and lamps shown are
    // no longer the device's.
    void show_not_current();
    // What was known of the device talked to: read again from the next one.
    void forget_device();
    void on_command_executed(const QString& name);
    void set_write_controls_enabled(bool enabled);
    // The device entered or left its bootloader: said once on entering,
    // setting writes held; on leaving, the device is checked again.
    void on_bootloader_change(bool in_bootloader);
    // The setting rows are read again when they are due (port opened,
    // device restarted or written) and the device can give them: its
    // application runs, it is of this kind, and no tool holds the window.
    void read_settings_when_due();

    trov_modbus::Modbus& link_;
    devices::Device& device_;
    const configs::Configuration& config_;
    ToolOpeners tools_;

    std::vector<devices::Register*> ro_list_;
    std::vector<devices::Register*> rw_list_;
    std::vector<devices::Register*> diag_list_;

    bool bootloader_ = false;
    bool factory_access_ = false;
    bool inhibit_refresh_ = false;
    bool refreshing_ = false;
    bool scrolled_ = false;
    bool locked_ = false;
    bool open_at_lock_ = false;
    bool settings_due_ = false;
    DisabledWidgets held_;
    LinkErrorCounts link_errors_;
    std::unique_ptr<TrendStore> trends_;
    QPointer<TrendsWindow> trends_window_;

    SettingRowsPanel* setting_rows_ = nullptr;
    SupervisionPanel* supervision_ = nullptr;
    FlagsPanel* flags_ = nullptr;
    CommandsPanel* commands_ = nullptr;
    DiagnosticsPanel* diagnostics_ = nullptr;
    ComWidget* com_widget_ = nullptr;
    LogWidget* log_widget_ = nullptr;
    QCheckBox* autorefresh_ = nullptr;
    QCheckBox* force_unlock_ = nullptr;
    QPushButton* trends_button_ = nullptr;
    std::vector<QPushButton*> menu_buttons_;
    std::vector<QWidget*> open_only_;

    QWidget* centre_ = nullptr;
    QTimer* tick_ = nullptr;
    int tick_period_ms_ = 1000;
    QSize room_;  // what the screen leaves the window, decorations deducted
};

}  // namespace gui
