/*
 * Bootloader panel for a single firmware file: a read-only entry opened by double-click, a Program
 * button, a quick-programming box and a progress bar. The "trovik" release adds Invoke boot and
 * Start App buttons. bt_load_file checks the chosen file against the name pattern of the device's
 * kind. It then either keeps the file's lines or empties the row, and every part of the row
 * follows that one verdict. bt_program posts a job that sends a copy of those lines with
 * led_program_run().
 */
#include "gui/tools/boot_widget_LED.h"

#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "devices/device.h"
#include "gui/tools/transfer_progress.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/firmware_run.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui::boot_widget_LED {

namespace {

const QString file_placeholder = "Double clic to select a file";

}  // namespace

BootWidget::BootWidget(QWidget* parent, SessionBridge& session, const QString& text, const std::string& config,
                       FileChoosers choosers)
    : QGroupBox(text, parent), session_(session), config_(config), choosers_(std::move(choosers)) {
    auto* grid = new QGridLayout(this);
    // The debug frame exists only in the "trovik" release, at row 0 column 0. The options frame
    // always sits at column 1.
    if (config_ == "trovik") grid->addWidget(build_debug_frame(), 0, 0);
    grid->addWidget(build_options_frame(), 0, 1);
    grid->addWidget(build_commands_frame(), 1, 0, 1, 2);
    // Everything that could start another exchange in the middle of a
    // transfer, or change what it sends.
    new HeldControls(session_, this, {program_, invoke_, start_, quick_, entry_});
}

QGroupBox* BootWidget::build_debug_frame() {
    debug_frame_ = new QGroupBox("Debug Commands");
    auto* row = new QHBoxLayout(debug_frame_);
    invoke_ = new QPushButton("Invoke boot", debug_frame_);
    start_ = new QPushButton("Start App", debug_frame_);
    connect(invoke_, &QPushButton::clicked, this, &BootWidget::invoke_bootloader);
    connect(start_, &QPushButton::clicked, this, &BootWidget::start_app);
    row->addWidget(invoke_);
    row->addWidget(start_);
    return debug_frame_;
}

QGroupBox* BootWidget::build_options_frame() {
    auto* frame = new QGroupBox("Programing options");
    auto* row = new QHBoxLayout(frame);
    quick_ = new QCheckBox("Quick programing", frame);
    quick_->setMinimumWidth(char_width(quick_, 30));
    row->addWidget(quick_);
    return frame;
}

QGroupBox* BootWidget::build_commands_frame() {
    auto* frame = new QGroupBox("Programing commands");
    auto* grid = new QGridLayout(frame);
    auto* label = new QLabel("Firmware", frame);
    label->setFixedWidth(label_width(label, 10));
    entry_ = new QLineEdit(file_placeholder, frame);
    entry_->setReadOnly(true);
    entry_->setMinimumWidth(char_width(entry_, 120));
    set_field_colour(entry_, "white");
    // Routes double-clicks on the entry to eventFilter, the only way to choose a file here.
    entry_->installEventFilter(this);
    program_ = new QPushButton("Program", frame);
    // Stays off until bt_load_file accepts a file.
    program_->setEnabled(false);
    connect(program_, &QPushButton::clicked, this, &BootWidget::bt_program);

    progress_ = new TransferProgress(frame);

    grid->addWidget(label, 0, 0);
    grid->addWidget(entry_, 0, 1);
    grid->addWidget(program_, 0, 2);
    grid->addWidget(progress_, 1, 1, 1, 2);
    return frame;
}

bool BootWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::MouseButtonDblClick) {
        // The double-click is consumed even when the entry is disabled, so it never reaches the
        // base class.
        if (entry_->isEnabled()) bt_load_file();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void BootWidget::bt_load_file() {
    const QString chosen = choosers_.open_file(this, "Load a hex file", "Hex files (*.hex)");
    if (chosen.isEmpty()) return;
    const QString filepath = QFileInfo(chosen).absoluteFilePath();
    logging::debug("A bt file is loaded");
    logging::debug("Full path is: " + filepath.toStdString());
    logging::debug("Filename is : " + QFileInfo(filepath).fileName().toStdString());
    procedures::FirmwareFile file =
        procedures::load_firmware_file(filepath.toStdString(), session_.device().kind().firmware.name_pattern);
    const bool accepted = bool(file.outcome);
    // A refused file leaves the row empty: no name, no lines for Program.
    bt_lines_ = accepted ? std::move(file.lines) : std::vector<std::string>{};
    // Every part of the row follows one flag. Accepted: the path shows, the entry turns green,
    // Program is on and the bar total is the line count. Refused: placeholder, red, off, zero.
    entry_->setText(accepted ? filepath : file_placeholder);
    set_field_colour(entry_, accepted ? "greenyellow" : "red");
    program_->setEnabled(accepted);
    progress_->reset(accepted ? bt_lines_.size() : 0);
}

QProgressBar* BootWidget::progress_bar() const { return progress_->bar(); }

QLabel* BootWidget::progress_label() const { return progress_->label(); }

void BootWidget::bt_program() {
    // The bar starts at the click, before the job is posted.
    progress_->start();
    procedures::ProgramOptions options;
    options.speed = quick_->isChecked() ? "high_speed" : "normal";
    options.progress = progress_->reporter();
    session_.post<procedures::Outcome>(
        this, {"Program", session::Use::program, true},
        [lines = bt_lines_, options](session::JobContext& ctx) {
            return procedures::program_firmware(ctx.device(), lines, procedures::led_program_run(), options);
        },
        [this](const procedures::Outcome& outcome) {
            // Only a failure is drawn on the bar; any outcome is then passed to
            // rethrow_unreported().
            if (!outcome) progress_->show_failure();
            outcome.rethrow_unreported();
        });
}

void BootWidget::invoke_bootloader() {
    // Posted with no result type; the job only sends the command and returns nothing.
    session_.post(this, {"Invoke boot", session::Use::program}, [](session::JobContext& ctx) {
        procedures::run_debug_command(ctx.device(), procedures::invoke_boot_command());
    });
}

void BootWidget::start_app() {
    session_.post(this, {"Start App", session::Use::program}, [](session::JobContext& ctx) {
        procedures::run_debug_command(ctx.device(), procedures::start_app_command());
    });
}

}  // namespace gui::boot_widget_LED
