/*
 * Builds the BT/HT firmware panel: a folder entry, a read-only entry and a Program button for each
 * processor, a speed box and one shared progress bar. The "factory" release also gets debug
 * command buttons. Double-clicks on the entries reach eventFilter, which opens the folder or file
 * chooser. A file accepted by load_file fills its Row's lines, turns the entry green and enables
 * Program. Program builds a task from the row's lines and the options at that moment, then posts
 * it as a session job. A caller can take the same task through bt_program_task or ht_program_task
 * and report it with show_outcome.
 */
#include "gui/tools/boot_widget.h"

#include "gui/session/gui_thread.h"
#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "devices/rize_base.h"
#include "gui/tools/transfer_progress.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui::boot_widget {

namespace {

// Marks a row with no file; reset_rows and choose_file put it back.
const QString file_placeholder = "Double clic to select a file";

QLineEdit* new_entry(QWidget* parent, const QString& text) {
    auto* entry = new QLineEdit(text, parent);
    // Read-only, so a path only reaches these entries through the double-click choosers or
    // load_file.
    entry->setReadOnly(true);
    entry->setMinimumWidth(char_width(entry, 120));
    entry->setAlignment(Qt::AlignLeft);
    set_field_colour(entry, "white");
    return entry;
}

}  // namespace

BootWidget::BootWidget(QWidget* parent, SessionBridge& session, const QString& text, const std::string& config,
                       FileChoosers choosers)
    : QGroupBox(text, parent), session_(session), config_(config), choosers_(std::move(choosers)) {
    // row_of() picks a row by comparing addresses with these pointers, so they must point at the
    // very objects that bt_side() and ht_side() return.
    bt_.side = &procedures::bt_side();
    ht_.side = &procedures::ht_side();
    auto* column = new QVBoxLayout(this);
    if (config_ == "factory") column->addWidget(build_debug_frame());
    column->addWidget(build_options_frame());
    column->addWidget(build_commands_frame());
    // Everything that could start another exchange in the middle of a
    // transfer, or change what it sends.
    std::vector<QWidget*> held = {bt_.program, ht_.program, fast_, dir_entry_, bt_.entry, ht_.entry};
    held.insert(held.end(), debug_buttons_.begin(), debug_buttons_.end());
    // Built last, since every widget in the list exists only after the frames are built.
    new HeldControls(session_, this, held);
}

QGroupBox* BootWidget::build_debug_frame() {
    debug_frame_ = new QGroupBox("Debug Commands");
    auto* row = new QHBoxLayout(debug_frame_);
    for (const procedures::DebugButton& b : procedures::ip_debug_buttons()) {
        auto* button = new QPushButton(QString::fromStdString(b.label), debug_frame_);
        // The lambda keeps a pointer to the command inside the list from ip_debug_buttons(), not a
        // copy, so that list must outlive the button.
        const procedures::DebugCommand* command = &b.command;
        connect(button, &QPushButton::clicked, this, [this, command, label = b.label] {
            session_.post<procedures::Outcome>(
                this, {label, session::Use::program},
                [command](session::JobContext& ctx) { return procedures::run_debug_command(ctx.device(), *command); },
                [](const procedures::Outcome& o) { o.rethrow_unreported(); });
        });
        row->addWidget(button);
        debug_buttons_.push_back(button);
    }
    return debug_frame_;
}

QGroupBox* BootWidget::build_options_frame() {
    auto* frame = new QGroupBox("Programing options");
    auto* row = new QHBoxLayout(frame);
    fast_ = new QCheckBox("Fast programing", frame);
    // Checked by default. program_task reads it when the task is built: "high_speed" when checked,
    // "normal" when not.
    fast_->setChecked(true);
    row->addStretch(1);
    row->addWidget(fast_);
    return frame;
}

void BootWidget::add_file_row(QGridLayout* grid, int line, const QString& text, Row& row) {
    auto* label = new QLabel(text, grid->parentWidget());
    label->setFixedWidth(label_width(label, 15));
    row.entry = new_entry(grid->parentWidget(), file_placeholder);
    // Routes double-clicks on this entry to eventFilter.
    row.entry->installEventFilter(this);
    row.program = new QPushButton("Program", grid->parentWidget());
    // Stays off until load_file accepts a file for this row.
    row.program->setEnabled(false);
    grid->addWidget(label, line, 0);
    grid->addWidget(row.entry, line, 1);
    grid->addWidget(row.program, line, 2);
}

QGroupBox* BootWidget::build_commands_frame() {
    auto* frame = new QGroupBox("Programing commands");
    auto* grid = new QGridLayout(frame);
    auto* dir_label = new QLabel("Firmware folder", frame);
    dir_label->setFixedWidth(label_width(dir_label, 15));
    dir_entry_ = new_entry(frame, "Double clic to select a folder");
    dir_entry_->installEventFilter(this);
    grid->addWidget(dir_label, 0, 0);
    grid->addWidget(dir_entry_, 0, 1);
    add_file_row(grid, 1, "BT firmware", bt_);
    add_file_row(grid, 2, "HT firmware", ht_);
    connect(bt_.program, &QPushButton::clicked, this, &BootWidget::bt_program);
    connect(ht_.program, &QPushButton::clicked, this, &BootWidget::ht_program);
    progress_ = new TransferProgress(frame);
    // One bar shared by both rows, spanning the entry and button columns.
    grid->addWidget(progress_, 3, 1, 1, 2);
    return frame;
}

bool BootWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* entry = qobject_cast<QLineEdit*>(watched);
        // A disabled entry swallows the double-click, so no chooser opens while it is disabled.
        if (entry && !entry->isEnabled()) return true;
        if (watched == dir_entry_) {
            onclick_load_directory();
            return true;
        }
        if (watched == bt_.entry || watched == ht_.entry) {
            choose_file(watched == bt_.entry ? bt_ : ht_);
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

// Any side that is not the BT object falls to the HT row.
BootWidget::Row& BootWidget::row_of(const procedures::FirmwareSide& side) { return &side == bt_.side ? bt_ : ht_; }

void BootWidget::load_file(Row& row, const std::string& filepath) {
    // Checked whole now: a corrupt or cut-short file would otherwise be
    // found only after the processor's program was erased.
    row.lines = procedures::read_firmware(filepath);
    // Reached only when read_firmware returned. If it throws, nothing below runs and the row keeps
    // its previous file and looks.
    row.entry->setText(QString::fromStdString(filepath));
    set_field_colour(row.entry, "greenyellow");
    row.program->setEnabled(true);
    // The shared bar is reset to this file's line count, so the last file loaded sets its total.
    progress_->reset(row.lines.size());
    logging::info(row.side->kind +
                  " firmware loaded: " + QFileInfo(QString::fromStdString(filepath)).fileName().toStdString());
}

void BootWidget::load_bt_file(const std::string& filepath) { load_file(bt_, filepath); }

void BootWidget::load_ht_file(const std::string& filepath) { load_file(ht_, filepath); }

void BootWidget::choose_file(Row& row) {
    const QString chosen = choosers_.open_file(this, "Load a hex file", "Hex files (*.hex)");
    if (chosen.isEmpty()) return;
    const QString filepath = QFileInfo(chosen).absoluteFilePath();
    const std::string filename = QFileInfo(filepath).fileName().toStdString();
    // Used in the debug log only; any kind other than "BT" logs as "ht".
    const std::string kind = row.side->kind == "BT" ? "bt" : "ht";
    logging::debug("A " + kind + " file is loaded");
    logging::debug("Full path is: " + filepath.toStdString());
    logging::debug("Filename is : " + filename);
    // The file name must contain the side's pattern as a substring; otherwise the file is refused
    // without being read.
    if (filename.find(row.side->pattern) != std::string::npos) {
        try {
            load_file(row, filepath.toStdString());
            return;
        } catch (const std::exception& e) {
            logging::error("Failed to load " + row.side->kind + " file: " + e.what());
        }
    } else {
        logging::warning("Loaded filename does not match (shall contains " + row.side->pattern + ")");
    }
    // The refused file's name goes: the row holds no file Program could send.
    row.lines.clear();
    row.entry->setText(file_placeholder);
    // Red marks a refused file, while reset_rows uses white for a row that was simply emptied.
    set_field_colour(row.entry, "red");
    row.program->setEnabled(false);
}

void BootWidget::bt_load_file() { choose_file(bt_); }

void BootWidget::ht_load_file() { choose_file(ht_); }

void BootWidget::reset_rows() {
    for (Row* row : {&bt_, &ht_}) {
        row->lines.clear();
        row->entry->setText(file_placeholder);
        set_field_colour(row->entry, "white");
        row->program->setEnabled(false);
    }
    // With both rows emptied, the bar total drops to zero.
    progress_->reset(0);
}

void BootWidget::show_folder(const QString& folder) {
    // dir_path_ is set only here, whether the folder came from this panel's chooser or from
    // outside.
    dir_path_ = folder;
    dir_entry_->setText(folder);
    set_field_colour(dir_entry_, "white");
}

void BootWidget::onclick_load_directory() {
    const QString folder = choosers_.open_folder(this, "Select a directory that contains firmware files");
    if (folder.isEmpty()) return;
    logging::debug("Selected directory: " + folder.toStdString());
    show_folder(folder);
    // Reset before the search, so a processor with no file in the new folder does not keep one
    // from an earlier choice.
    reset_rows();
    const procedures::FolderFirmware found = procedures::find_firmware_files(
        folder.toStdString(),
        [this](const procedures::FirmwareSide& side, const std::string& path) { load_file(row_of(side), path); }, true);
    // The folder's verdict string is used directly as the entry's colour name.
    set_field_colour(dir_entry_, QString::fromStdString(procedures::firmware_folder_verdict(found)));
}

BootWidget::Task BootWidget::program_task(Row& row, const procedures::ProgramRun& run) {
    procedures::ProgramOptions options;
    options.speed = fast_->isChecked() ? "high_speed" : "normal";
    options.progress = progress_->reporter();
    // The bar starts when the run does, not when a composed job is put together.
    const QPointer<TransferProgress> progress = progress_;
    // The lines are copied now, so choosing another file after the task is built does not change
    // what it sends.
    return [lines = row.lines, &run, options, progress](session::JobContext& ctx) {
        // The bar starts on the GUI thread when the job begins running, not when the task is built
        // or posted.
        post_to_gui(progress, [progress] { progress->start(); });
        return procedures::program_firmware(ctx.device(), lines, run, options);
    };
}

void BootWidget::show_outcome(const procedures::Outcome& outcome) {
    // Only a failure is drawn; on success the bar stays as the reporter left it.
    if (!outcome) progress_->show_failure();
}

void BootWidget::program(Row& row, const procedures::ProgramRun& run) {
    // The job's title names the processor, for example "Program BT".
    session_.post<procedures::Outcome>(this, {"Program " + row.side->kind, session::Use::program, true},
                                       program_task(row, run), [this](const procedures::Outcome& outcome) {
                                           show_outcome(outcome);
                                           outcome.rethrow_unreported();
                                       });
}

BootWidget::Task BootWidget::bt_program_task() { return program_task(bt_, procedures::bt_program_run()); }

BootWidget::Task BootWidget::ht_program_task() { return program_task(ht_, procedures::ht_program_run()); }

void BootWidget::bt_program() { program(bt_, procedures::bt_program_run()); }

void BootWidget::ht_program() { program(ht_, procedures::ht_program_run()); }

}  // namespace gui::boot_widget
