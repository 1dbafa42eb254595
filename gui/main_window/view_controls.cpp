// Which of the main window's controls are enabled: worked out in one place
// from the session's state (port, verdict, a tool at work), the rights last
// read and the "Force unlock" box, each time one of them changes.
#include "gui/main_window/view.h"

#include "gui/main_window/commands_panel.h"
#include "gui/main_window/setting_rows_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace gui {

void View::on_session_state(const session::SessionState& state) {
    state_ = state;
    update_controls();
    show_activity();
}

void View::show_activity() {
    // The refresh comes every second: it is the window's own background, not news.
    const auto shown = [](const std::string& name) { return !name.empty() && name != "Refresh"; };
    std::vector<std::string> waiting;
    for (const std::string& name : state_.waiting)
        if (shown(name)) waiting.push_back(name);
    const std::string& running = !state_.holder.empty() ? state_.holder : state_.running;
    QString text;
    if (shown(running)) text = QString::fromStdString(running) + QString::fromUtf8("\u2026");
    if (!waiting.empty()) text += QString(text.isEmpty() ? "" : " ") + QString("(%1 waiting)").arg(waiting.size());
    activity_->setText(text);
    QString tip;
    for (const std::string& name : waiting) tip += "\n" + QString::fromStdString(name);
    activity_->setToolTip(waiting.empty() ? QString() : "Waiting:" + tip);
}

void View::update_controls() {
    using devices::KindVerdict;
    // While a tool works its job (or a procedure of several), the controls
    // that would start another wait for it; reads of a click already posted
    // wait in the queue.
    const bool live = state_.open && !state_.holding;
    for (QWidget* w : open_only_) w->setEnabled(live);
    const KindVerdict verdict = state_.verdict.verdict;
    // A device of another kind takes nothing; a bootloader takes commands
    // (APP starts its application) but no settings.
    const bool commands = live && verdict != KindVerdict::other_kind;
    const bool settings = commands && !bootloader();
    const std::vector<std::optional<bool>> all_rows(rw_list_.size(), true);
    const std::vector<std::optional<bool>> all_commands(commands_->names().size(), true);
    setting_rows_->show_write_state(rights_.all ? all_rows : rights_.rows, settings);
    commands_->show_rights(rights_.all ? all_commands : rights_.commands, commands);
    // The window's own override: no request of its own, usable whenever no tool works.
    if (force_unlock_) force_unlock_->setEnabled(!state_.holding);
    // "Force unlock" opens every menu and fault-injection button too.
    if (live && rights_.all && force_unlock()) {
        for (QPushButton* b : menu_buttons_) b->setEnabled(true);
        if (diagnostics_)
            for (QPushButton* b : diagnostics_->hack_buttons()) b->setEnabled(true);
    }
    // The tool windows work through the same port: on a closed one their
    // writes could only fail. Each control keeps its own state for when
    // the port is open again.
    for (QWidget* w : tool_windows()) w->setEnabled(state_.open);
}

}  // namespace gui
