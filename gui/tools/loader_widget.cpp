/*
 * Picks a configuration folder and programs a two-processor device from it. The folder's firmware
 * files go to the embedded bootloader panel and its configuration files to the embedded settings
 * loader, and the folder entry is then coloured by how many of the two panels became ready.
 * Program All gathers the BT task, the write task and the HT task from the panels and runs them as
 * one session job through procedures::run_sequence, then shows each outcome on the panel that owns
 * that step. Double-clicks reach the entry through this widget's event filter, and HeldControls
 * covers the entry and the button while a job runs.
 */
#include "gui/tools/loader_widget.h"

#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "devices/rize_base.h"
#include "gui/tools/boot_widget.h"
#include "gui/tools/settings_loader_widget.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/firmware_folder.h"
#include "procedures/device_check.h"
#include "procedures/program_all.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui::loader_widget {

LoaderWidget::LoaderWidget(QWidget* parent, SessionBridge& session, const QString& text, const std::string& config,
                           FileChoosers choosers)
    : QGroupBox(text, parent), session_(session), choosers_(choosers) {
    auto* column = new QVBoxLayout(this);

    auto* folder_frame = new QGroupBox("Folder selection and program all", this);
    auto* row = new QHBoxLayout(folder_frame);
    auto* label = new QLabel("Configuration folder", folder_frame);
    label->setFixedWidth(label_width(label, 20));
    entry_ = new QLineEdit("Double clic to select a folder", folder_frame);
    // Read-only: the folder is set only through a double-click and the chooser, never typed.
    entry_->setReadOnly(true);
    entry_->setAlignment(Qt::AlignLeft);
    entry_->setMinimumWidth(char_width(entry_, 120));
    set_field_colour(entry_, "white");
    // Double-clicks on the entry are caught by eventFilter below.
    entry_->installEventFilter(this);
    program_all_ = new QPushButton("Program All", folder_frame);
    // Stays disabled until a folder has been chosen; update_program_all_button turns it on.
    program_all_->setEnabled(false);
    connect(program_all_, &QPushButton::clicked, this, [this] { program_all(); });
    row->addWidget(label);
    row->addWidget(entry_, 1);
    row->addWidget(program_all_);
    column->addWidget(folder_frame);

    // Both panels share this widget's session and choosers; the bootloader panel is built with
    // "customer" whatever config says, and only the settings loader gets config.
    boot_frame_ = new boot_widget::BootWidget(this, session_, "Bootloader", "customer", choosers);
    conf_loader_frame_ =
        new settings_loader_widget::LoaderWidget(this, session_, "Configuration Loader", config, choosers);
    column->addWidget(boot_frame_, 1);
    column->addWidget(conf_loader_frame_, 1);
    // A second click, or a new folder, in the middle of a run would start
    // another transfer on the same bus.
    new HeldControls(session_, this, {program_all_, entry_});
}

bool LoaderWidget::eventFilter(QObject* watched, QEvent* event) {
    // Every double-click on the entry is consumed, even while the entry is disabled, so a held
    // entry swallows it; all other events go on to QGroupBox.
    if (watched == entry_ && event->type() == QEvent::MouseButtonDblClick) {
        if (entry_->isEnabled()) onclick_load_folder();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void LoaderWidget::onclick_load_folder(std::optional<QString> chosen) {
    // A folder passed in skips the chooser; an empty result returns before the entry or either
    // panel changes.
    const QString folder = chosen ? *chosen : choosers_.open_folder(this, "Select a configuration folder");
    if (folder.isEmpty()) return;
    logging::debug("Selected folder: " + folder.toStdString());
    entry_->setText(folder);
    boot_frame_->show_folder(folder);
    // Firmware and configuration loading are tried separately, so a failure in one is logged, the
    // other still runs, and the button colour is updated either way.
    try {
        load_firmware_files(folder);
    } catch (const std::exception& e) {
        logging::error(std::string("Failed to load firmware files: ") + e.what());
    }
    try {
        load_config_files(folder);
    } catch (const std::exception& e) {
        logging::error(std::string("Failed to load configuration files: ") + e.what());
    }
    update_program_all_button();
}

void LoaderWidget::load_firmware_files(const QString& folder) {
    // Files of an earlier folder are never programmed for this one.
    boot_frame_->reset_rows();
    procedures::find_firmware_files(
        folder.toStdString(),
        [this](const procedures::FirmwareSide& side, const std::string& path) {
            // The side is told apart by identity: only the very object bt_side() returns counts as
            // BT, and every other side is loaded as HT.
            if (&side == &procedures::bt_side()) boot_frame_->load_bt_file(path);
            else boot_frame_->load_ht_file(path);
        },
        false);
}

namespace {

// What this window says of a configuration file its folder scan refused.
std::string load_failure_text(configs::FileKind kind) {
    // CurrentTable breaks out to the final return, which also covers any value outside the enum.
    switch (kind) {
        case configs::FileKind::Settings: return "Failed to load settings: ";
        case configs::FileKind::Access: return "Failed to load access: ";
        case configs::FileKind::EnergyTable: return "Failed to load energy tables: ";
        case configs::FileKind::FtimeTable: return "Failed to load ftime tables: ";
        case configs::FileKind::CurrentTable: break;
    }
    return "Failed to load current table: ";
}

}  // namespace

void LoaderWidget::load_config_files(const QString& folder) {
    // The settings loader's own folder scan: the rows hold this folder's
    // files only, and Write all is offered for exactly one of each kind.
    const std::optional<procedures::FolderScan> scan = conf_loader_frame_->open_directory(folder);
    // No scan means no per-file results to report.
    if (!scan) return;
    for (const procedures::FileChoice& choice : scan->tried)
        if (!choice.outcome) logging::error(load_failure_text(choice.kind) + choice.outcome.message());
}

void LoaderWidget::update_program_all_button() {
    // Counts the panels whose key buttons are enabled: 2 gives greenyellow, 1 yellow, 0 red; e.g.
    // a BT file found but an incomplete configuration gives 1, so yellow.
    const int ready =
        int(boot_frame_->bt_prog_button()->isEnabled()) + int(conf_loader_frame_->dir_button()->isEnabled());
    set_field_colour(entry_, ready == 2 ? "greenyellow" : ready == 1 ? "yellow" : "red");
    // Enabled whatever the count, since program_all checks each step's readiness itself and
    // reports what is missing.
    program_all_->setEnabled(true);
}

void LoaderWidget::program_all() {
    // What each step has to work with, as the panels show it now.
    const auto missing = [](QPushButton* button, const char* reason) {
        return [ready = button->isEnabled(), reason]() -> std::optional<std::string> {
            if (ready) return std::nullopt;
            return std::string(reason);
        };
    };
    // Empty means the typed address is usable; only then is the write task taken from the settings
    // loader.
    const std::string address = conf_loader_frame_->typed_address_problem();
    using WriteTask = settings_loader_widget::LoaderWidget::WriteTask;
    const std::optional<WriteTask> write = address.empty() ? conf_loader_frame_->write_all_task() : std::nullopt;
    // The job's result: each optional stays empty for a step that never ran, so the reply shows
    // only the steps that ran.
    struct Ran {
        procedures::Outcome sequence;
        std::optional<procedures::Outcome> bt, ht;
        std::optional<procedures::WriteOutcome> written;
    };
    session_.post<Ran>(
        this, {"Program All", session::Use::program, true},
        [bt = boot_frame_->bt_program_task(), ht = boot_frame_->ht_program_task(), write,
         bt_missing = missing(boot_frame_->bt_prog_button(), "No BT firmware file loaded for this folder"),
         conf_missing = missing(conf_loader_frame_->dir_button(), "No complete configuration loaded for this folder"),
         ht_missing = missing(boot_frame_->ht_prog_button(), "No HT firmware file loaded for this folder"),
         address](session::JobContext& ctx) {
            Ran ran;
            const std::vector<std::string>& titles = procedures::program_all_titles();
            const std::vector<procedures::SequenceStep> steps = {
                {titles[0], bt_missing, [&] { return *(ran.bt = bt(ctx)); }},
                {titles[1],
                 [&]() -> std::optional<std::string> {
                     // A missing configuration is reported before an address problem.
                     if (auto reason = conf_missing()) return reason;
                     if (!address.empty()) return address;
                     return std::nullopt;
                 },
                 [&] {
                     // Its firmware now runs: the configuration goes to a device of this kind only.
                     const devices::KindCheck& check = ctx.device().kind_check;
                     // The kind check is read when this step runs, after BT has been programmed;
                     // any verdict other than matches fails the step without writing.
                     if (check.verdict != devices::KindVerdict::matches)
                         return procedures::Outcome::failure(nullptr, procedures::verdict_text(check, ctx.device()),
                                                             false);
                     // Reached only when the configuration is ready and the address check passed,
                     // the same condition under which write was taken.
                     ran.written = (*write)(ctx);
                     return ran.written->outcome;
                 }},
                {titles[2], ht_missing, [&] { return *(ran.ht = ht(ctx)); }},
            };
            // The steps run in this order: BT, configuration, HT.
            ran.sequence = procedures::run_sequence(ctx.device(), steps);
            return ran;
        },
        [this](const Ran& ran) {
            // Outcomes are shown in step order; ran.sequence itself is not displayed here.
            if (ran.bt) boot_frame_->show_outcome(*ran.bt);
            if (ran.written) conf_loader_frame_->show_written(*ran.written);
            if (ran.ht) boot_frame_->show_outcome(*ran.ht);
        });
}

}  // namespace gui::loader_widget
