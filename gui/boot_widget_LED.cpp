/*
 * Lets the user pick a HEX firmware file, checks it, and programs it into the ZeDAD device with a
 * live record count and time estimate. bt_load_file asks for a file, and accept_file keeps its
 * lines in bt_lines_ only if every record passes and the last one ends the file; only then is
 * Program enabled. bt_program sends bt_lines_ through device_.bt_program, whose callback drives
 * show_progress. It then always sends APP, restores the link speed and unlocks the controls. The
 * debug frame with invoke and start buttons is built only for the "trovik" config.
 */
#include "gui/boot_widget_LED.h"

#include "configs/json_file.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "devices/hex_file.h"
#include "devices/zedad_device.h"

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

namespace gui {

namespace {

// Wait passed to device_.sleep after the APP command that leaves the bootloader, before the link
// speed is restored.
constexpr double app_start_wait = 1.0;
// The progress bar is repainted at most this often during a transfer.
constexpr qint64 progress_repaint_ms = 100;

// The file's lines, each with its line end.
std::vector<std::string> split_lines(const std::string& text) {
    // Each piece keeps its '\n', and a last line without one is kept as it is: "a\nb" gives "a\n"
    // and "b". Empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// A file cut short still passes the record checks; its end-of-file record
// is what tells that the whole program is there.
bool ends_with_eof_record(const std::vector<std::string>& lines) {
    // Only the last non-blank line is decoded. In an Intel HEX record, byte 3 is the record type,
    // so byte 3 equal to 0x01 marks end of file. A file of blank lines only gives false.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (devices::is_blank_line(*it)) continue;
        const std::vector<std::uint8_t> bytes = devices::hex_line_to_byte_list(*it);
        return bytes.size() > 3 && bytes[3] == 0x01;
    }
    return false;
}

}  // namespace

QString minutes_seconds(double seconds) {
    // Rounds to the nearest second and clamps zero or negative values: 89.6 gives 90, shown as
    // "1:30"; -3 gives "0:00".
    const long total = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    return QString("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QChar('0'));
}

BootWidget::BootWidget(QWidget* parent, devices::ZeDAD& device, const QString& text, const std::string& config,
                       LockParent lock_parent, FileChoosers choosers)
    : QGroupBox(text, parent),
      device_(device),
      config_(config),
      lock_parent_(std::move(lock_parent)),
      choosers_(std::move(choosers)) {
    auto* grid = new QGridLayout(this);
    if (config_ == "trovik") grid->addWidget(build_debug_frame(), 0, 0);
    grid->addWidget(build_options_frame(), 0, 1);
    grid->addWidget(build_commands_frame(), 1, 0, 1, 2);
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
    entry_ = new QLineEdit("Double clic to select a file", frame);
    entry_->setReadOnly(true);
    entry_->setMinimumWidth(char_width(entry_, 120));
    set_field_colour(entry_, "white");
    // The entry is read-only, so a double click is caught by eventFilter to open the file chooser.
    entry_->installEventFilter(this);
    program_ = new QPushButton("Program", frame);
    // Stays disabled until accept_file takes a file.
    program_->setEnabled(false);
    connect(program_, &QPushButton::clicked, this, &BootWidget::bt_program);

    progress_ = new QProgressBar(frame);
    // A placeholder range until a file is accepted; bt_load_file then sets the maximum to the
    // number of lines.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat("%v / %m records");
    progress_text_ = new QLabel(frame);

    grid->addWidget(label, 0, 0);
    grid->addWidget(entry_, 0, 1);
    grid->addWidget(program_, 0, 2);
    grid->addWidget(progress_, 1, 1);
    grid->addWidget(progress_text_, 1, 2);
    return frame;
}

bool BootWidget::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the entry is consumed even when the entry is disabled, so a locked entry
    // opens no chooser; other events go to the base class.
    if (watched == entry_ && event->type() == QEvent::MouseButtonDblClick) {
        if (entry_->isEnabled()) bt_load_file();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void BootWidget::bt_load_file() {
    const QString chosen = choosers_.open_file(this, "Load a hex file", "Hex files (*.hex)");
    // A cancelled chooser leaves the current file, colour and button state untouched.
    if (chosen.isEmpty()) return;
    const QString filepath = QFileInfo(chosen).absoluteFilePath();
    entry_->setText(filepath);
    logging::debug("A bt file is loaded");
    logging::debug("Full path is: " + filepath.toStdString());
    logging::debug("Filename is : " + QFileInfo(filepath).fileName().toStdString());
    const bool accepted = accept_file(filepath);
    set_field_colour(entry_, accepted ? "greenyellow" : "red");
    program_->setEnabled(accepted);
    // The maximum counts every line of the file, blank ones included.
    progress_->setRange(0, accepted ? static_cast<int>(bt_lines_.size()) : 1);
    progress_->setValue(0);
    progress_text_->clear();
}

bool BootWidget::accept_file(const QString& filepath) {
    // The file name must contain firmware_name as a substring; nothing is read otherwise.
    if (!QFileInfo(filepath).fileName().contains(firmware_name)) {
        logging::warning(std::string("Loaded filename does not match (shall contains ") + firmware_name + ")");
        return false;
    }
    // A corrupt record would otherwise be found only after the device's
    // program memory was erased.
    try {
        std::vector<std::string> lines = split_lines(configs::read_text_file(filepath.toStdString()));
        devices::validate_hex_lines(lines);
        if (!ends_with_eof_record(lines)) throw core::ValueError("no end-of-file record, the file is incomplete");
        // bt_lines_ is replaced only after both the record check and the end-of-file check pass.
        bt_lines_ = std::move(lines);
        return true;
    } catch (const core::IoError& e) {
        logging::error(std::string("Firmware file refused: ") + e.what());
    } catch (const core::ValueError& e) {
        logging::error(std::string("Firmware file refused: ") + e.what());
    }
    return false;
}

void BootWidget::show_progress(std::size_t written, std::size_t total) {
    // bt_program invalidates this clock, so timing starts at the first progress report, not at the
    // button press.
    if (!transfer_clock_.isValid()) transfer_clock_.start();
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(written));
    const double elapsed = transfer_clock_.elapsed() / 1000.0;
    QString text;
    // The estimate takes the time per record over written-1 intervals and applies it to the
    // records left. For example, 11 of 101 written after 20 s gives 20/10*90 = 180 s, shown as
    // "about 3:00 left". With one record or fewer, no estimate is shown, which avoids dividing by
    // zero.
    if (written >= total)
        text = QString("done in %1").arg(minutes_seconds(elapsed));
    else if (written > 1 && elapsed > 0)
        text = QString("about %1 left").arg(minutes_seconds(elapsed / (written - 1) * (total - written)));
    progress_text_->setText(text);
    // Repaints are limited to one per progress_repaint_ms. The first call always repaints because
    // the clock is invalid, and the final call is forced so that "done in" appears.
    if (written >= total || !repaint_clock_.isValid() || repaint_clock_.elapsed() >= progress_repaint_ms) {
        progress_->repaint();
        progress_text_->repaint();
        repaint_clock_.start();
    }
}

void BootWidget::restore_link_speed() {
    trov_modbus::Modbus* link = device_.modbus_link;
    // modbus_link may be null. The speed is reset only when it differs from the link's initial
    // rate.
    if (link && link->baudrate() != link->init_baudrate()) {
        logging::debug("Turn client to " + std::to_string(link->init_baudrate()) + "bps");
        link->set_baudrate(link->init_baudrate());
    }
}

void BootWidget::bt_program() {
    lock_ui(true);
    logging::info("Start Programming operation");
    const std::string speed = quick_->isChecked() ? "high_speed" : "normal";
    transfer_clock_.invalidate();
    repaint_clock_.invalidate();
    progress_->setValue(0);
    progress_text_->clear();
    // Any exception other than IoError is held here, so that the APP command, speed restore and
    // unlock below still run before it is rethrown.
    std::exception_ptr unhandled;
    try {
        device_.bt_program(bt_lines_, speed,
                           [this](std::size_t written, std::size_t total) { show_progress(written, total); });
        logging::info("Progamming operation succeeded");
    } catch (const core::IoError& e) {
        logging::error(std::string("Programming operation failed: ") + e.what());
    } catch (...) {
        unhandled = std::current_exception();
    }
    logging::info("Exit bootloader");
    try {
        // Sent even after a failed transfer, so the device is told to leave the bootloader.
        device_.execute_cmd("APP");
        device_.sleep(app_start_wait);
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed to restart application: ") + e.what());
    }
    restore_link_speed();
    lock_ui(false);
    if (unhandled) std::rethrow_exception(unhandled);
}

void BootWidget::invoke_bootloader() {
    logging::info("Invoke bootloader...");
    try {
        device_.invoke_bootloader();
        logging::info("Invoke bootloader Done");
    } catch (const core::IoError& e) {
        logging::error(std::string("Invoke bootloader failed: ") + e.what());
    }
}

void BootWidget::start_app() {
    logging::info("Start application");
    try {
        device_.execute_cmd("APP");
        logging::info("Application started");
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed: ") + e.what());
    }
}

void BootWidget::lock_ui(bool state) {
    // lock_parent_ is optional; when set, it lets the parent lock its own controls too.
    if (lock_parent_) lock_parent_(state);
    if (state) {
        // Beside Program, everything that could start another exchange in the
        // middle of a transfer: the log panel lets clicks through.
        locked_.disable({program_, invoke_, start_, quick_, entry_});
    } else {
        // Undoes the disable call above for the same controls.
        locked_.restore();
    }
}

}  // namespace gui
