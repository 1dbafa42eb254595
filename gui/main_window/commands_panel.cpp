/*
 * Builds one disabled button per command of each configured command group, places each group's
 * frame at its configured row and column, and records buttons and command names in two parallel
 * vectors in the same order. show_rights later enables the buttons by that shared index. A click
 * posts the named command as a write job on the session, and executed is emitted only when the
 * outcome tests true.
 */
#include "gui/main_window/commands_panel.h"

#include "gui/session/session_bridge.h"

#include "configs/configuration.h"
#include "gui/main_window/frames.h"
#include "procedures/commands.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

CommandsPanel::CommandsPanel(SessionBridge& session, const configs::Configuration& config, std::optional<long> key)
    : QGroupBox("Commands"), session_(session), key_(key) {
    setAlignment(Qt::AlignHCenter);
    auto* grid = new QGridLayout(this);
    for (const configs::item& group : config.cmd_area_list) {
        auto* box = titled_frame(qs(group.label), true);
        auto* stack = new QVBoxLayout(box);
        for (const configs::item& cmd : group.list) {
            QPushButton* b = text_button(qs(cmd.label), 15);
            b->setEnabled(false);
            connect(b, &QPushButton::clicked, this, [this, name = cmd.name] { on_click_cmd(name); });
            stack->addWidget(b);
            buttons_.push_back(b);
            names_.push_back(cmd.name);
        }
        grid->addWidget(box, group.row, group.column, Qt::AlignTop);
    }
}

void CommandsPanel::on_click_cmd(const std::string& name) {
    session_.post<procedures::Outcome>(
        this, {name + " command", session::Use::write},
        [name, key = key_](session::JobContext& ctx) { return procedures::run_command(ctx.device(), name, key); },
        [this, name](const procedures::Outcome& outcome) {
            outcome.rethrow_unreported();
            if (outcome) Q_EMIT executed(QString::fromStdString(name));
        });
}

// Index b follows build order. For example, rights {true, false} over three buttons gives on, off,
// on, since a nullopt or absent entry is not false.
void CommandsPanel::show_rights(const std::vector<std::optional<bool>>& rights, bool usable) {
    for (std::size_t b = 0; b < buttons_.size(); ++b)
        buttons_[b]->setEnabled(usable && (b >= rights.size() || rights[b] != false));
}

}  // namespace gui
