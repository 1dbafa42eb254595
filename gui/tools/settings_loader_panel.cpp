/*
 * Builds a settings loader window and drives its writes through the device session. The
 * constructor builds the options frame, but only when `config_` names the shape's options release,
 * and then the file grid, and hands every input to HeldControls. Double-clicks on the read-only
 * entries reach eventFilter, which opens the choosers. Each path goes to the shared
 * procedures::SettingsLoader, whose FileChoice colours its row and switches its Write button, and
 * Write all is enabled only while the loader says it is ready. Device reads for "keep existing"
 * and every write are posted as session jobs; a write carries IdentityRules built from the
 * options, and show_written reports its outcome back.
 */
#include "gui/tools/settings_loader_panel.h"

#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "core/errors.h"
#include "devices/device.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/backup.h"
#include "procedures/identity.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace gui {

namespace {

// Texts the entries hold until something is chosen; open_directory clears the rows to empty rather
// than restoring these.
const char* const file_placeholder = "Double clic to select a file";
const char* const folder_placeholder = "Double clic to select a folder";

// Right-aligned spin box over [low, high], at least as wide as `chars` characters plus 30 pixels,
// with a white field.
QSpinBox* option_spin(int low, int high, int chars) {
    auto* spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setAlignment(Qt::AlignRight);
    spin->setMinimumWidth(char_width(spin, chars) + 30);
    set_field_colour(spin, "white");
    return spin;
}

// A titled frame of radio buttons numbered 0.. in a button group, with
// `beside` next to the first one.
QGroupBox* radio_frame(const QString& title, const std::vector<QString>& texts, QButtonGroup* group,
                       const std::vector<QWidget*>& beside) {
    auto* frame = new QGroupBox(title);
    auto* grid = new QGridLayout(frame);
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        auto* radio = new QRadioButton(texts[static_cast<std::size_t>(i)], frame);
        group->addButton(radio, i);
        grid->addWidget(radio, i, 0);
    }
    // Button 0 starts checked, so each group's checkedId() is 0 ("keep existing") right after
    // building; `texts` must not be empty, or button(0) is null.
    group->button(0)->setChecked(true);
    for (int i = 0; i < static_cast<int>(beside.size()); ++i)
        grid->addWidget(beside[static_cast<std::size_t>(i)], 0, i + 1);
    return frame;
}

}  // namespace

// The look's own texts win. A kind it lacks falls back to the shape's kind_text, so a kind_text
// "X" gives row label "X" and chooser title "Load a X file".
LoaderLook::FileText LoaderLook::text(const procedures::LoaderFile& file) const {
    for (const FileText& t : files)
        if (t.kind == file.kind) return t;
    const QString name = QString::fromStdString(file.kind_text);
    return {file.kind, name, "Load a " + name + " file"};
}

SettingsLoaderPanel::SettingsLoaderPanel(QWidget* parent, SessionBridge& session, const QString& text,
                                         const std::string& config, FileChoosers choosers, const LoaderLook& look)
    : QGroupBox(text, parent),
      session_(session),
      config_(config),
      choosers_(std::move(choosers)),
      look_(look),
      // The loader's writes run in the session's jobs, while these controls are held.
      loader_(std::make_shared<procedures::SettingsLoader>(session.map(),
                                                           procedures::loader_shape(session.device().kind()))) {
    auto* layout = new QVBoxLayout(this);
    // with_options() decides whether the options frame exists; without it every option pointer
    // stays null, which is why the methods below check it first.
    if (with_options()) layout->addWidget(build_options());
    layout->addWidget(build_files());
    if (with_options()) {
        // With the default "keep existing" choices, these post device reads that fill the serial
        // and date code spins. The address box starts unchecked, so no address read is posted.
        update_serial();
        update_datecode();
    }
    // Beside the write buttons, the file rows: a file chosen in the middle of
    // a write would change what the rest of the write sends.
    std::vector<QWidget*> held = {dir_button_, backup_button_, dir_entry_, options_frame_, verify_};
    // Each row's entry and button exist by now because build_files has already run.
    for (const FileRow& r : rows_) {
        held.push_back(r.button);
        held.push_back(r.entry);
    }
    new HeldControls(session_, this, held);
}

QGroupBox* SettingsLoaderPanel::build_options() {
    options_frame_ = new QGroupBox("Loader's options");
    auto* row = new QHBoxLayout(options_frame_);

    // Wide enough for any serial number or date code a device may hold, so
    // that "keep existing" never writes back a clamped value.
    serial_spin_ = option_spin(0, 65535, 4);
    serial_control_ = new QButtonGroup(this);
    row->addWidget(radio_frame(
        "Serial number management",
        {"Keep existing serial number", "Use manually selected serial number", "Auto-increment serial number"},
        serial_control_, {serial_spin_}));
    // Any click on a serial radio comes here, but only id 0 (keep existing) reads the device.
    connect(serial_control_, &QButtonGroup::idClicked, this, [this] { update_serial(); });

    week_spin_ = option_spin(1, 53, 4);
    year_spin_ = option_spin(2021, 2099, 4);
    datecode_control_ = new QButtonGroup(this);
    row->addWidget(radio_frame("Datecode management",
                               {"Keep existing datecode", "Use manually selected datecode", "Use today datecode"},
                               datecode_control_, {week_spin_, year_spin_}));
    // Id 0 reads the date code from the device, id 1 leaves the typed week and year alone, id 2
    // shows today's code.
    connect(datecode_control_, &QButtonGroup::idClicked, this, [this] { update_datecode(); });

    auto* modbus = new QGroupBox("Modbus address management");
    auto* modbus_row = new QHBoxLayout(modbus);
    keep_address_ = new QCheckBox("Keep existing slave address", modbus);
    keep_address_->setMinimumWidth(char_width(keep_address_, 30));
    address_spin_ = option_spin(0, 65535, 5);
    // Checking the box reads the device's address preset into the spin. Unchecking leaves the spin
    // as it is, to be typed.
    connect(keep_address_, &QCheckBox::clicked, this, [this] { update_modbus_addr(); });
    modbus_row->addWidget(keep_address_);
    modbus_row->addWidget(address_spin_);
    row->addWidget(modbus);

    auto* misc = new QGroupBox("Miscelaneous options");
    auto* misc_row = new QHBoxLayout(misc);
    clear_counters_ = new QCheckBox("Clear counters", misc);
    clear_counters_->setMinimumWidth(char_width(clear_counters_, 30));
    misc_row->addWidget(clear_counters_);
    row->addWidget(misc);
    return options_frame_;
}

// Row 0 is the folder, rows 1.. are the shape's files in order, and the last row is the verify
// box. Every Write button starts off until a file is accepted.
QGroupBox* SettingsLoaderPanel::build_files() {
    auto* frame = new QGroupBox("File selection and write commands");
    auto* grid = new QGridLayout(frame);
    const auto add_row = [&](int r, const QString& label_text, const QString& placeholder, const QString& button_text,
                             QLineEdit*& entry, QPushButton*& button) {
        auto* label = new QLabel(label_text, frame);
        label->setFixedWidth(label_width(label, 20));
        entry = new QLineEdit(placeholder, frame);
        entry->setReadOnly(true);
        entry->setMinimumWidth(char_width(entry, look_.entry_chars));
        set_field_colour(entry, "white");
        // Entries are read-only; double-clicks on them are caught by eventFilter to open the
        // choosers.
        entry->installEventFilter(this);
        button = new QPushButton(button_text, frame);
        button->setEnabled(false);
        grid->addWidget(label, r, 0);
        grid->addWidget(entry, r, 1);
        grid->addWidget(button, r, 2);
    };
    add_row(0, look_.folder_label, folder_placeholder, "Write all", dir_entry_, dir_button_);
    connect(dir_button_, &QPushButton::clicked, this, &SettingsLoaderPanel::onclick_write_all);
    backup_button_ = new QPushButton(QString::fromUtf8("Backup\u2026"), frame);
    backup_button_->setToolTip(
        "Read the device's settings, access rights and tables into a new folder of signed files");
    grid->addWidget(backup_button_, 0, 3);
    connect(backup_button_, &QPushButton::clicked, this, &SettingsLoaderPanel::onclick_backup);
    const std::vector<procedures::LoaderFile>& files = loader_->shape().files;
    // rows_ follows loader_->shape().files index for index, so row r and file r are always the
    // same kind; open_file depends on this.
    rows_.resize(files.size());
    for (std::size_t r = 0; r < files.size(); ++r) {
        rows_[r].kind = files[r].kind;
        add_row(static_cast<int>(r) + 1, look_.text(files[r]).row_label, file_placeholder, "Write", rows_[r].entry,
                rows_[r].button);
        // `r` is captured by value, so each button writes its own row.
        connect(rows_[r].button, &QPushButton::clicked, this, [this, r] { onclick_write(static_cast<int>(r)); });
    }
    verify_ = new QCheckBox("Verify after write", frame);
    verify_->setToolTip("After Write all, read back every register, the access rights and the tables written");
    // Starts on, so a Write all reads back what it wrote unless this is unticked.
    verify_->setChecked(true);
    grid->addWidget(verify_, static_cast<int>(files.size()) + 1, 1);
    return frame;
}

// Only a double-click on an enabled entry is taken. The folder entry opens the folder chooser, a
// file entry opens the file chooser for its row with no path given, and everything else goes to
// the base filter.
bool SettingsLoaderPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick) return QGroupBox::eventFilter(watched, event);
    auto* entry = qobject_cast<QLineEdit*>(watched);
    if (!entry || !entry->isEnabled()) return QGroupBox::eventFilter(watched, event);
    if (entry == dir_entry_) {
        open_directory();
        return true;
    }
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].entry == entry) {
            open_file(static_cast<int>(r), std::nullopt);
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

// Returns -1 for a kind outside the shape. Callers pass the result to rows_.at, which throws
// std::out_of_range for it.
int SettingsLoaderPanel::row_of(configs::FileKind kind) const {
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].kind == kind) return static_cast<int>(r);
    return -1;
}

// An outcome that holds success turns the entry green and enables Write; otherwise the entry is
// red and Write is off.
void SettingsLoaderPanel::show_choice(const procedures::FileChoice& choice) {
    const FileRow& row = rows_.at(static_cast<std::size_t>(row_of(choice.kind)));
    row.entry->setText(QString::fromStdString(choice.path));
    set_field_colour(row.entry, choice.outcome ? "greenyellow" : "red");
    row.button->setEnabled(bool(choice.outcome));
}

void SettingsLoaderPanel::open_file(int row, std::optional<QString> path) {
    // Row and file share an index, so `file` is the shape entry for `r.kind`.
    const FileRow& r = rows_.at(static_cast<std::size_t>(row));
    const procedures::LoaderFile& file = loader_->shape().files.at(static_cast<std::size_t>(row));
    // A cancelled chooser gives an empty path, which still goes to the loader and is refused
    // there.
    const QString filepath =
        path ? *path : choosers_.open_file(this, look_.text(file).chooser_title, "Json files (*.json)");
    show_choice(loader_->open_file(r.kind, filepath.toStdString()));
    // Write all writes what the rows show, or nothing.
    dir_button_->setEnabled(loader_->write_all_ready());
}

std::optional<procedures::FolderScan> SettingsLoaderPanel::open_directory(std::optional<QString> folder) {
    const QString directory =
        folder ? *folder : choosers_.open_folder(this, "Select a directory that contains configuration files");
    // Cancelled: nothing chosen, nothing changes.
    if (directory.isEmpty()) return std::nullopt;
    logging::debug("Selected directory: " + directory.toStdString());
    dir_path_ = directory;
    dir_entry_->setText(directory);
    // Every row is reset first, so a file from an earlier folder never stays shown beside this
    // scan. A kind the scan shows nothing for stays blank.
    for (const FileRow& r : rows_) {
        r.entry->clear();
        set_field_colour(r.entry, "white");
        r.button->setEnabled(false);
    }
    procedures::FolderScan scan = loader_->open_directory(directory.toStdString());
    for (const FileRow& r : rows_)
        if (const procedures::FileChoice* choice = scan.shown(r.kind)) show_choice(*choice);
    // A complete folder is green, too_many is yellow, and every other verdict is red.
    const char* colour = scan.verdict == procedures::FolderVerdict::complete   ? "greenyellow"
                         : scan.verdict == procedures::FolderVerdict::too_many ? "yellow"
                                                                               : "red";
    set_field_colour(dir_entry_, colour);
    dir_button_->setEnabled(loader_->write_all_ready());
    return scan;
}

// Takes the date from the replaceable `today_` and converts it to a chrono year/month/day for
// date_code_of.
procedures::DateCode SettingsLoaderPanel::today_date_code() const {
    const QDate date = today_();
    using namespace std::chrono;
    return procedures::date_code_of(year{date.year()} / month(static_cast<unsigned>(date.month())) /
                                    day(static_cast<unsigned>(date.day())));
}

void SettingsLoaderPanel::show_date_code(const procedures::DateCode& code) {
    week_spin_->setValue(code.week);
    year_spin_->setValue(code.year);
}

void SettingsLoaderPanel::update_serial() {
    // Only "keep existing" (id 0) reads; a failed read (no value) leaves the spin unchanged.
    if (serial_control_->checkedId() != 0) return;
    session_.post<std::optional<long>>(
        this, {"Read the serial number"},
        [](session::JobContext& ctx) { return procedures::existing_serial(ctx.device()); },
        [this](const std::optional<long>& serial) {
            if (serial) serial_spin_->setValue(static_cast<int>(*serial));
        });
}

void SettingsLoaderPanel::update_datecode() {
    switch (datecode_control_->checkedId()) {
        case 0:
            // Today's code is computed here on the GUI side and handed to existing_date_code
            // inside the job.
            session_.post<std::optional<procedures::DateCode>>(
                this, {"Read the date code"},
                [today = today_date_code()](session::JobContext& ctx) {
                    return procedures::existing_date_code(ctx.device(), today);
                },
                [this](const std::optional<procedures::DateCode>& code) {
                    if (code) show_date_code(*code);
                });
            return;
        case 1: return;
        default: show_date_code(today_date_code()); return;
    }
}

void SettingsLoaderPanel::update_modbus_addr() {
    // Only reads while the box is checked; the job's result lands in the spin through the
    // callback.
    if (!keep_address_->isChecked()) return;
    session_.post<std::optional<long>>(
        this, {"Read the address preset"},
        [](session::JobContext& ctx) { return procedures::existing_modbus_address(ctx.device()); },
        [this](const std::optional<long>& address) {
            if (address) address_spin_->setValue(static_cast<int>(*address));
        });
}

procedures::IdentityRules SettingsLoaderPanel::identity_rules() {
    procedures::IdentityRules rules;
    if (!with_options()) return rules;  // the device's own serial number, date code and address
    // Called inside the write's job, on the session's thread: what the
    // options say is taken now. "Keep existing" reads the device when the
    // settings are written; what could not be read stops the write,
    // whatever the spin box shows.
    devices::Device& device = session_.map();
    // "Keep existing" reads the device when the rule is called and throws IoError if it cannot.
    // Otherwise the spin value is copied now, so editing the spin afterwards does not change a
    // write already built.
    if (serial_control_->checkedId() == 0) {
        rules.serial = [&device] {
            const std::optional<long> serial = procedures::existing_serial(device);
            if (!serial) throw core::IoError("Failed to read the device serial number");
            return *serial;
        };
    } else {
        rules.serial = [serial = static_cast<long>(serial_spin_->value())] { return serial; };
    }
    // Computed once here; the "keep existing" and "today" rules below both use this same value.
    const procedures::DateCode today = today_date_code();
    switch (datecode_control_->checkedId()) {
        case 0:
            rules.date_code = [&device, today] {
                const auto code = procedures::existing_date_code(device, today);
                if (!code) throw core::IoError("Failed to read the date code");
                return *code;
            };
            break;
        case 1:
            // DateCode is built as {year, week} from the spins.
            rules.date_code = [typed = procedures::DateCode{year_spin_->value(), week_spin_->value()}] {
                return typed;
            };
            break;
        default: rules.date_code = [today] { return today; }; break;
    }
    // When the box is checked, preset_address stays unset.
    if (!keep_address_->isChecked()) {
        const long address = address_spin_->value();
        rules.preset_address = [address] { return address; };
    }
    return rules;
}

// Empty without options or when the device's address is kept; otherwise whatever
// preset_address_problem reports for the spin value.
std::string SettingsLoaderPanel::typed_address_problem() const {
    if (!with_options() || keep_address_->isChecked()) return {};
    return procedures::preset_address_problem(address_spin_->value());
}

bool SettingsLoaderPanel::typed_address_usable() const {
    const std::string problem = typed_address_problem();
    if (problem.empty()) return true;
    logging::error(problem);
    return false;
}

// show_written runs before rethrow_unreported, so refused rows and any identity written are shown
// even when the write then raises the failure it did not log.
void SettingsLoaderPanel::run_write(const std::string& name, WriteTask task) {
    session_.post<procedures::WriteOutcome>(this, {name, session::Use::write, true}, std::move(task),
                                            [this](const procedures::WriteOutcome& written) {
                                                show_written(written);
                                                written.outcome.rethrow_unreported();
                                            });
}

void SettingsLoaderPanel::show_written(const procedures::WriteOutcome& written) {
    // Each refused file kind turns its row's entry red; the Write buttons are left as they are.
    for (configs::FileKind kind : written.refused)
        set_field_colour(rows_.at(static_cast<std::size_t>(row_of(kind))).entry, "red");
    if (written.identity && with_options()) {
        serial_spin_->setValue(static_cast<int>(written.identity->serial));
        show_date_code(written.identity->date_code);
        // Auto-increment: the next device gets the next number, also when a
        // later step of this write failed.
        if (serial_control_->checkedId() == 2) serial_spin_->setValue(serial_spin_->value() + 1);
    }
    // Emitted after every finished write that reaches this callback, whole or partial.
    Q_EMIT device_written();
}

void SettingsLoaderPanel::onclick_write(int row) {
    const configs::FileKind kind = rows_.at(static_cast<std::size_t>(row)).kind;
    // Refused before the device is unlocked: nothing is sent.
    if (kind == configs::FileKind::Settings && !typed_address_usable()) return;
    run_write("Write " + loader_->shape().file(kind).kind_text,
              [loader = loader_, kind, rules = identity_rules()](session::JobContext&) {
                  return loader->write_file(kind, rules);
              });
}

std::optional<SettingsLoaderPanel::WriteTask> SettingsLoaderPanel::write_all_task() {
    // Refused before the device is unlocked: nothing is sent.
    if (!typed_address_usable()) return std::nullopt;
    // Read now: the counters choice and the verify setting are fixed when the task is made, not
    // when it runs.
    const bool clear_counters = with_options() && clear_counters_->isChecked();
    loader_->set_verify(verify_->isChecked());
    return [loader = loader_, clear_counters, rules = identity_rules()](session::JobContext&) {
        return loader->write_all(rules, clear_counters);
    };
}

void SettingsLoaderPanel::onclick_write_all() {
    if (std::optional<WriteTask> task = write_all_task()) run_write("Write all", std::move(*task));
}

// A cancelled chooser returns before any job is posted.
void SettingsLoaderPanel::onclick_backup() {
    const QString parent = choosers_.open_folder(this, "Select a directory to keep the backup in");
    if (parent.isEmpty()) return;
    // Filed as this kind's: the gate checks the device first. The backup
    // logs the folder made, or what failed.
    session_.post(
        this, {"Backup", session::Use::checked_read, true},
        [folder = parent.toStdString()](session::JobContext& ctx) { procedures::backup_device(ctx.device(), folder); });
}

}  // namespace gui
