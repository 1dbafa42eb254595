// What the main window itself does: the tick and its refresh job, the
// verdicts the session reaches, the menu and diagnostics items, and the
// link feedback with its error counters. The panels handle their own
// buttons.
#include "gui/main_window/view.h"

#include "configs/configuration.h"
#include "devices/device.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/commands_panel.h"
#include "gui/main_window/flags_panel.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/supervision_panel.h"
#include "gui/session/session_bridge.h"
#include "gui/trends/trend_store.h"
#include "gui/trends/trends_window.h"
#include "logging/logging.h"
#include "procedures/commands.h"
#include "procedures/supervision.h"
#include "trov_modbus/records.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <iostream>

namespace gui {

namespace {

using devices::KindVerdict;

}  // namespace

// What one refresh job read.
struct View::Refreshed {
    procedures::SupervisionReading reading;
    std::optional<procedures::AccessStates> access;  // none: not read
    bool all_granted = false;                        // factory access, or "Force unlock": nothing to read
};

bool View::autorefresh() const { return autorefresh_->isChecked(); }

bool View::force_unlock() const { return force_unlock_ && force_unlock_->isChecked(); }

bool View::bootloader() const { return bootloader_flag_ || state_.verdict.verdict == KindVerdict::bootloader; }

bool View::refresh_inhibited() const { return state_.holding; }

void View::one_sec_tick() {
    // The next tick is due even when this refresh ends in an unhandled error.
    struct Reschedule {
        View* v;
        ~Reschedule() { v->tick_->start(v->tick_period_ms_); }
    } reschedule{this};
    com_widget_->refresh_port_list();
    refresh();
}

void View::set_tick_period(int ms) {
    tick_period_ms_ = ms;
    if (tick_->isActive()) tick_->start(ms);
}

void View::refresh() {
    if (!autorefresh()) return;
    // The session's own state now, not the last one shown: a job posted by a
    // click in this same turn of the event loop comes first, and a refresh
    // already waiting is not asked twice.
    const session::SessionState now = session_.session().state();
    if (!now.open || !now.idle()) return;
    // A device of another kind would refuse most of these reads every
    // second; its serial number says whether it is still there.
    if (now.verdict.verdict == KindVerdict::other_kind) {
        session_.post(this, {"Refresh"}, [](session::JobContext& ctx) { ctx.confirm_device(); });
        return;
    }
    const bool forced = force_unlock();
    session_.post<Refreshed>(
        this, {"Refresh"},
        [regs = ro_list_, rows = rw_list_, commands = commands_->names(), forced](session::JobContext& ctx) {
            devices::Device& device = ctx.device();
            Refreshed r;
            r.reading = procedures::read_supervision(device, regs, {device.kind()});
            if (!r.reading.outcome) return r;
            // Still the device checked? A new one is checked and said here.
            ctx.confirm_device(r.reading.bootloader);
            const session::Verdict verdict = ctx.verdict();
            const bool in_bootloader =
                r.reading.bootloader.value_or(false) || verdict.check.verdict == KindVerdict::bootloader;
            if (in_bootloader || verdict.check.verdict == KindVerdict::other_kind) return r;
            r.all_granted = r.reading.factory_access.value_or(false) || forced;
            if (!r.all_granted) r.access = procedures::read_access(device, rows, commands);
            return r;
        },
        [this](const Refreshed& r) { show_refreshed(r); });
}

void View::show_refreshed(const Refreshed& r) {
    show_supervision(r.reading);
    if (!r.reading.outcome) return;
    if (r.all_granted) {
        rights_.all = true;
        update_controls();
    } else if (r.access) {
        show_access(*r.access);
    }
}

void View::read_all_ro() {
    session_.post<procedures::SupervisionReading>(
        this, {"Read supervision"},
        [regs = ro_list_](session::JobContext& ctx) {
            return procedures::read_supervision(ctx.device(), regs, {ctx.device().kind()});
        },
        [this](const procedures::SupervisionReading& reading) { show_supervision(reading); });
}

void View::show_supervision(const procedures::SupervisionReading& reading) {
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
    if (reading.bootloader && *reading.bootloader != bootloader_flag_) {
        bootloader_flag_ = *reading.bootloader;
        update_controls();
    }
}

void View::read_access() {
    // The device cannot take this kind's settings: nothing to enable.
    if (state_.verdict.verdict == KindVerdict::other_kind) return;
    if (factory_access_ || force_unlock()) {
        rights_.all = true;
        update_controls();
        return;
    }
    session_.post<procedures::AccessStates>(
        this, {"Read access rights"},
        [rows = rw_list_, commands = commands_->names()](session::JobContext& ctx) {
            return procedures::read_access(ctx.device(), rows, commands);
        },
        [this](const procedures::AccessStates& states) { show_access(states); });
}

void View::show_access(const procedures::AccessStates& states) {
    if (!states.outcome) return;  // every control keeps its state
    // A right the bitmap says nothing of keeps what was known of it.
    const auto merge = [](std::vector<std::optional<bool>>& known, const std::vector<std::optional<bool>>& read) {
        known.resize(read.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            if (read[i]) known[i] = read[i];
    };
    merge(rights_.rows, states.registers);
    merge(rights_.commands, states.commands);
    rights_.all = false;
    update_controls();
}

void View::on_device_written() { read_settings(); }

void View::read_settings() {
    if (!state_.open) return;
    setting_rows_->read_every_row();
}

void View::on_device_reached(const devices::KindCheck& check, bool new_device) {
    if (!new_device) return;
    // What was shown belongs to the device before; its rights too.
    show_not_current();
    rights_ = {};
    factory_access_ = false;
    bootloader_flag_ = false;
    update_controls();
    // The last step of reaching a device of this kind: its settings as it holds them.
    if (check.verdict == KindVerdict::matches) read_settings();
}

void View::on_click_force_unlock() {
    if (!force_unlock()) return;  // the next access read applies the device's rights again
    rights_.all = true;
    update_controls();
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

void View::on_open_com() {
    // The device is reached by the opening job itself; its rights come with
    // the first refresh.
    rights_ = {};
    update_controls();
}

void View::on_close_com() {
    // The next opening may meet another device: what it refuses is said again.
    setting_rows_->forget_refusals();
    show_not_current();
    rights_ = {};
    factory_access_ = false;
    bootloader_flag_ = false;
    update_controls();
}

void View::show_not_current() {
    setting_rows_->show_not_current();
    supervision_->show_not_current();
    flags_->show_not_current();
    if (diagnostics_) diagnostics_->show_not_current();
}

void View::on_command_executed(const QString& name) {
    // Commands after which the device starts again (or leaves its
    // application): its settings may differ from those shown. The session
    // checks it again; a new device is read again when it answers.
    static const QStringList restarting = {"RESET", "APP", "BOOTLOADER"};
    if (restarting.contains(name)) show_not_current();
}

void View::on_click_item(const std::string& name) {
    if (procedures::is_diagnostic_service(name)) {
        session_.post<procedures::ServiceResult>(
            this, {name},
            [name](session::JobContext& ctx) { return procedures::run_diagnostic_service(ctx.device(), name); },
            [](const procedures::ServiceResult& result) { result.outcome.rethrow_unreported(); });
        return;
    }
    const auto tool = tools_.find(name);
    if (tool == tools_.end()) {
        logging::error("No action linked to command" + name);
        return;
    }
    tool->second(ToolContext{this, session_, config_, [this] { on_device_written(); }});
    update_controls();
}

void View::GUI_output_handler(const trov_modbus::Feedback& record) {
    const std::vector<std::string> lines = trov_modbus::feedback_lines(record);
    for (const std::string& line : lines) std::cout << line << '\n';
    std::cout.flush();
    if (!record.event) return;
    const std::string& event = *record.event;
    const bool counted = event == "Unexpected_content" || event == "Frame_lenght_error" || event == "No_response" ||
                         event == "CRC_error" || event == "Extra 0xFF byte error";
    if (!counted) return;
    for (const std::string& line : lines) logging::error(line);
}

void View::on_link_event(const QString& event) {
    long* counter = nullptr;
    if (event == "Unexpected_content" || event == "Frame_lenght_error") counter = &link_errors_.frame;
    else if (event == "No_response") counter = &link_errors_.timeout;
    else if (event == "CRC_error") counter = &link_errors_.crc;
    if (!counter) return;
    ++*counter;
    if (diagnostics_) diagnostics_->show_counts();
}

}  // namespace gui
