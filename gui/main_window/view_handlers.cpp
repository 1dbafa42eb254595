// What the main window itself does: the tick and its refresh, access rights,
// locking, the menu and diagnostics items, and the link feedback with its
// error counters. The panels handle their own buttons.
#include "gui/main_window/view.h"

#include "configs/configuration.h"
#include "devices/device.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/commands_panel.h"
#include "gui/main_window/flags_panel.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/supervision_panel.h"
#include "gui/trends/trend_store.h"
#include "gui/trends/trends_window.h"
#include "logging/logging.h"
#include "procedures/commands.h"
#include "procedures/device_check.h"
#include "procedures/supervision.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/records.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <iostream>

namespace gui {

bool View::autorefresh() const { return autorefresh_->isChecked(); }

bool View::force_unlock() const { return force_unlock_ && force_unlock_->isChecked(); }

void View::one_sec_tick() {
    // The next tick is due even when this refresh ends in an unhandled error.
    struct Reschedule {
        View* v;
        ~Reschedule() { v->tick_->start(v->tick_period_ms_); }
    } reschedule{this};
    check_port();
    com_widget_->refresh_port_list();
    refresh();
}

void View::set_tick_period(int ms) {
    tick_period_ms_ = ms;
    if (tick_->isActive()) tick_->start(ms);
}

void View::refresh() {
    if (!autorefresh() || !link_.is_open() || inhibit_refresh_) return;
    // The log panel processes events on every line it shows, so the tick
    // can come while a request (or this very refresh) waits for its reply:
    // it is skipped rather than sent into the middle of that exchange.
    if (link_.busy() || refreshing_) return;
    // A scan asks one address after another and says at its end which
    // device the window talks to: nothing is read from the addresses on its way.
    if (com_widget_->scanning()) return;
    // A device of another kind would refuse most of these reads every second.
    if (device_.kind_check.verdict == devices::KindVerdict::other_kind) return;
    refreshing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{refreshing_};
    read_all_ro();
    // A port that went away during the read has closed: one error, no more requests.
    if (link_.is_open() && !bootloader_) read_access();
    check_port();
}

void View::check_port() {
    if (com_widget_->is_open() && !link_.is_open()) com_widget_->on_port_lost();
}

void View::read_all_ro() {
    const procedures::SupervisionReading reading = procedures::read_supervision(device_, ro_list_, {device_.kind()});
    if (!reading.outcome) {
        // The device has gone (or the port): what the window shows is old.
        setting_rows_->show_not_current();
        flags_->show_not_current();
        if (diagnostics_) diagnostics_->show_not_current();
    }
    supervision_->show_reading(reading);
    flags_->show_reading(reading);
    if (trends_->add(QDateTime::currentMSecsSinceEpoch(), reading) && trends_window_) trends_window_->on_new_sample();
    // Only flags the window shows are tracked; a failed read leaves them.
    if (reading.factory_access) factory_access_ = *reading.factory_access;
    if (reading.bootloader && *reading.bootloader != bootloader_) on_bootloader_change(*reading.bootloader);
    // A device that answers again after a restart gives its settings again.
    if (reading.outcome) read_settings_when_due();
}

void View::read_settings_when_due() {
    if (!settings_due_ || locked_ || !link_.is_open() || link_.busy() || bootloader_) return;
    const devices::KindVerdict verdict = device_.kind_check.verdict;
    if (verdict == devices::KindVerdict::bootloader || verdict == devices::KindVerdict::unchecked) return;
    if (verdict == devices::KindVerdict::other_kind && !device_.kind_check.forced) return;
    settings_due_ = false;
    setting_rows_->read_every_row();
}

void View::on_device_written() {
    settings_due_ = true;
    read_settings_when_due();
}

void View::on_bootloader_change(bool in_bootloader) {
    bootloader_ = in_bootloader;
    devices::KindCheck& check = device_.kind_check;
    if (in_bootloader) {
        setting_rows_->set_write_enabled(false);
        if (check.verdict == devices::KindVerdict::other_kind) return;
        check.verdict = devices::KindVerdict::bootloader;
        procedures::say_verdict(device_);
        return;
    }
    // Its application runs again: what it is can be told now.
    if (check.verdict == devices::KindVerdict::bootloader) {
        procedures::start_device(device_);
        procedures::say_verdict(device_);
        settings_due_ = true;
    }
}

void View::set_write_controls_enabled(bool enabled) {
    setting_rows_->set_write_enabled(enabled);
    commands_->set_all_enabled(enabled);
}

void View::read_access() {
    // The device cannot take this kind's settings: nothing to enable.
    if (device_.kind_check.verdict == devices::KindVerdict::other_kind) {
        set_write_controls_enabled(false);
        return;
    }
    if (factory_access_ || force_unlock()) {
        set_write_controls_enabled(true);
        return;
    }
    const procedures::AccessStates states = procedures::read_access(device_, rw_list_, commands_->names());
    if (!states.outcome) return;
    setting_rows_->apply_rights(states.registers);
    commands_->apply_rights(states.commands);
}

void View::on_click_force_unlock() {
    if (!force_unlock()) return;  // the next access read applies the device's rights again
    set_write_controls_enabled(true);
    if (diagnostics_)
        for (QPushButton* b : diagnostics_->hack_buttons()) b->setEnabled(true);
    for (QPushButton* b : menu_buttons_) b->setEnabled(true);
}

std::vector<QWidget*> View::tool_windows() const {
    std::vector<QWidget*> windows;
    // The trends window works on what was read, not through the port.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && !qobject_cast<QDialog*>(w) && !qobject_cast<TrendsWindow*>(w)) windows.push_back(w);
    return windows;
}

TrendsWindow* View::trends_window() const { return trends_window_.data(); }

void View::on_click_trends() {
    if (!trends_window_) {
        trends_window_ = new TrendsWindow(*trends_, this);
        trends_window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    trends_window_->show();
    trends_window_->raise();
    trends_window_->activateWindow();
}

void View::set_open_only_enabled(bool enabled) {
    for (QWidget* w : open_only_) w->setEnabled(enabled);
    // The tool windows work through the same port: on a closed one their
    // writes could only fail. Each control keeps its own state for when
    // the port is open again.
    for (QWidget* w : tool_windows()) w->setEnabled(enabled);
}

void View::lock_ui(bool state) {
    inhibit_refresh_ = state;
    if (state) {
        if (locked_) return;
        locked_ = true;
        open_at_lock_ = link_.is_open();
        held_.disable(open_only_);
        return;
    }
    if (!locked_) return;
    locked_ = false;
    held_.restore();
    // The port went away during the tool's work: the controls of a closed port.
    if (open_at_lock_ && !link_.is_open()) {
        check_port();
        set_open_only_enabled(false);
    }
    // Settings a tool wrote while it held the window (the device loader's
    // configuration step, followed by firmware) are read at the next good
    // refresh, which first says whether the application runs.
}

void View::on_open_com() {
    set_open_only_enabled(true);
    // Reached as every opening reaches it; what it is is said here, once.
    procedures::start_device(device_);
    procedures::say_verdict(device_);
    if (device_.kind_check.verdict == devices::KindVerdict::other_kind) set_write_controls_enabled(false);
    bootloader_ = device_.kind_check.verdict == devices::KindVerdict::bootloader;
    if (bootloader_) setting_rows_->set_write_enabled(false);
    // The last step of the opening: the settings as the device holds them.
    // A device that did not answer gives them at its first good refresh.
    settings_due_ = true;
    setting_rows_->forget_refusals();
    if (!device_.kind_check.software_id.empty()) read_settings_when_due();
}

void View::on_close_com() {
    set_open_only_enabled(false);
    forget_device();
    settings_due_ = false;
}

void View::on_device_changed() {
    // An address confirmed while a request waits for its reply (the log
    // lets the window process its events then) is taken once it is over.
    if (link_.busy()) {
        QTimer::singleShot(0, this, [this] { on_device_changed(); });
        return;
    }
    // Another address is another device: it is checked and read as at an
    // opening before anything is written to it.
    forget_device();
    on_open_com();
}

void View::forget_device() {
    show_not_current();
    factory_access_ = false;
    bootloader_ = false;
    device_.kind_check = {};
}

void View::show_not_current() {
    setting_rows_->show_not_current();
    supervision_->show_not_current();
    flags_->show_not_current();
    if (diagnostics_) diagnostics_->show_not_current();
}

void View::on_command_executed(const QString& name) {
    // Commands after which the device starts again (or leaves its
    // application): its settings may differ from those shown.
    static const QStringList restarting = {"RESET", "APP", "BOOTLOADER"};
    if (!restarting.contains(name)) return;
    show_not_current();
    // Read again once it answers (the next good refresh), not while it restarts.
    settings_due_ = true;
}

void View::on_click_item(const std::string& name) {
    if (procedures::is_diagnostic_service(name)) {
        procedures::run_diagnostic_service(device_, name).outcome.rethrow_unreported();
        return;
    }
    const auto tool = tools_.find(name);
    if (tool == tools_.end()) {
        logging::error("No action linked to command" + name);
        return;
    }
    tool->second(
        ToolContext{this, device_, config_, [this](bool state) { lock_ui(state); }, [this] { on_device_written(); }});
    for (QWidget* w : tool_windows()) w->setEnabled(link_.is_open());
}

void View::GUI_output_handler(const trov_modbus::Feedback& record) {
    const std::vector<std::string> lines = trov_modbus::feedback_lines(record);
    for (const std::string& line : lines) std::cout << line << '\n';
    std::cout.flush();
    if (!record.event) return;

    const std::string& event = *record.event;
    long* counter = nullptr;
    if (event == "Unexpected_content" || event == "Frame_lenght_error") counter = &link_errors_.frame;
    else if (event == "No_response") counter = &link_errors_.timeout;
    else if (event == "CRC_error") counter = &link_errors_.crc;
    else if (event != "Extra 0xFF byte error") return;
    if (counter) {
        ++*counter;
        if (diagnostics_) diagnostics_->show_counts();
    }
    for (const std::string& line : lines) logging::error(line);
}

}  // namespace gui
