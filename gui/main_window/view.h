// The main window: serial port panel, menus and controls on top; the
// commands, setting rows, supervision, flags and (when configured)
// diagnostics panels in the centre; the log panel at the bottom. Refreshes
// the supervision registers and the access rights every second while the
// port is open, and opens the tool windows it was given. It talks to the
// device through a device session only: each control posts a job, and what
// is enabled follows the session's state (port, verdict, a tool at work).
#pragma once
#include "gui/main_window/diagnostics_panel.h"
#include "gui/widgets/tool_opener.h"
#include "session/session_state.h"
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
class QLabel;
class QGridLayout;
class QPushButton;
class QTimer;

namespace configs {
struct Configuration;
}
namespace devices {
struct KindCheck;
struct Register;
}  // namespace devices
namespace procedures {
struct AccessStates;
struct SupervisionReading;
}  // namespace procedures

namespace gui {

class ComWidget;
class CommandsPanel;
class FlagsPanel;
class LogWidget;
class SessionBridge;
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
    View(SessionBridge& session, const configs::Configuration& config, ToolOpeners tools = {},
         std::optional<QSize> screen = std::nullopt);
    ~View() override;

    // Handlers.
    void one_sec_tick();
    // A refresh job, when the port is open, "Auto-Refresh" is on and no
    // other job runs or waits (a refresh is never queued twice): the
    // supervision block, then the access rights (a device in its bootloader
    // gives none). On a device of another kind only its serial number is
    // watched, so that a device put in its place is seen.
    void refresh();
    void on_open_com();
    void on_close_com();
    // A check reached a verdict: said by the session; here the rows are read
    // again for a new device of this kind, and the controls follow.
    void on_device_reached(const devices::KindCheck& check, bool new_device);
    void read_all_ro();
    void read_access();
    void on_click_item(const std::string& name);
    void on_click_force_unlock();
    // "Trends": its window, made once and brought to the front after.
    void on_click_trends();
    // A tool wrote the device: its settings are read again (a job after the
    // tool's).
    void on_device_written();
    // The console's lines of every feedback record, on the session's thread;
    // its events are counted on the window's (on_link_event).
    void GUI_output_handler(const trov_modbus::Feedback& record);
    void on_link_event(const QString& event);

    // The period of the tick (1000 ms); takes effect at once.
    void set_tick_period(int ms);

    bool autorefresh() const;
    bool force_unlock() const;
    // The STATUS flag "Factory access" as last read.
    bool factory_access() const { return factory_access_; }
    // The device runs its bootloader, as its verdict says.
    bool bootloader() const;
    // A tool's job runs or waits: the refresh and the controls that would
    // start another job wait for it.
    bool refresh_inhibited() const;
    // True when the centre scrolls: the window would not fit the screen
    // otherwise, or a factory build on a screen below 1080 pixels.
    bool scrolled() const { return scrolled_; }
    const LinkErrorCounts& link_errors() const { return link_errors_; }
    // Every good supervision reading of this run, for the "Trends" window.
    const TrendStore& trends() const { return *trends_; }
    TrendStore& trends() { return *trends_; }
    QPushButton* trends_button() const { return trends_button_; }
    // The job running for the windows and how many wait ("Write all… (1
    // waiting)"); empty when only the refresh runs, or nothing.
    QLabel* activity_label() const { return activity_; }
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
    struct Rights {
        std::vector<std::optional<bool>> rows;      // per setting row; none: not known
        std::vector<std::optional<bool>> commands;  // per command button
        bool all = false;                           // factory access, or "Force unlock" ticked
    };
    struct Refreshed;

    void creer_widgets();
    // Puts the centre (and, when `sideways`, the top frame) into a scrolled
    // frame and sizes the window to the room the screen leaves it, at most
    // its `natural` size.
    void scroll_centre(QWidget* top, QWidget* content, QSize natural, bool sideways);
    QWidget* build_top_frame();
    void build_centre(QGridLayout* grid);
    // What is enabled, from the session's state, the rights last read and
    // the "Force unlock" box: open-only controls while the port is open and
    // no tool is at work; setting writes and commands where the verdict and
    // the rights let them.
    void update_controls();
    void on_session_state(const session::SessionState& state);
    void show_activity();
    // The tool windows opened from this window (top-level children, not dialogs).
    std::vector<QWidget*> tool_windows() const;
    // Port closed, device restarted or gone: the values and lamps shown are
    // no longer the device's.
    void show_not_current();
    void on_command_executed(const QString& name);
    void show_supervision(const procedures::SupervisionReading& reading);
    void show_access(const procedures::AccessStates& states);
    void show_refreshed(const Refreshed& refreshed);
    // The rows as the device holds them, when it can give them: its
    // application runs and it is of this kind.
    void read_settings();

    SessionBridge& session_;
    const configs::Configuration& config_;
    ToolOpeners tools_;

    std::vector<devices::Register*> ro_list_;
    std::vector<devices::Register*> rw_list_;
    std::vector<devices::Register*> diag_list_;

    session::SessionState state_;  // as last delivered
    Rights rights_;
    // The STATUS flags "Factory access" and "Bootloader" as last read.
    bool factory_access_ = false;
    bool bootloader_flag_ = false;
    bool scrolled_ = false;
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
    QLabel* activity_ = nullptr;
    std::vector<QPushButton*> menu_buttons_;
    std::vector<QWidget*> open_only_;

    QWidget* centre_ = nullptr;
    QTimer* tick_ = nullptr;
    int tick_period_ms_ = 1000;
    QSize room_;  // what the screen leaves the window, decorations deducted
};

}  // namespace gui
