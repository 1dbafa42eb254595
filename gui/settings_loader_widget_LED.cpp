/*
 * A group box that loads configuration files into a ZeDAD device. It handles three JSON files
 * (settings, access, current tables), chosen one at a time or found by scanning a folder; each is
 * checked and loaded into its dictionary, and its Write button is enabled only after a successful
 * load. When trovik() is true, an options frame also decides the serial number, date code and
 * counter clearing used by the writes. Each write runs inside run_framed, which locks the UI,
 * unlocks the device, sends the data and its save command, then locks the device and restores the
 * UI. Device reads and writes are made directly on the calling thread.
 */
#include "gui/settings_loader_widget_LED.h"

#include "configs/dict_auth.h"
#include "configs/file_kinds.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "devices/access_map.h"
#include "devices/zedad_device.h"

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
#include <cmath>
#include <filesystem>
#include <map>

namespace gui {

namespace {

// What tells the three file rows apart.
struct RowText {
    const char* label;
    const char* chooser_title;
    const char* kind_word;     // "Trying to load ... as {kind_word} file"
    const char* scan_success;  // logged by the folder scan
    // Passed to check_file_name and name_pattern; it ties each row to its file kind.
    configs::FileKind kind;
};
// Indexed by row number, in the same order as rows_ and as the write actions in build_files.
constexpr RowText row_texts[] = {
    {"device's configuration", "Load a setting file", "setting", "Json file successfully loaded",
     configs::FileKind::Settings},
    {"Access control", "Load an access file", "access", "Access file successfully loaded", configs::FileKind::Access},
    {"Current tables", "Load an current table file", "current table", "Current table file successfully loaded",
     configs::FileKind::CurrentTable},
};

const char* const file_placeholder = "Double clic to select a file";
const char* const folder_placeholder = "Double clic to select a folder";
// The current table has current_settings groups of the three members below, so 12 × 3 = 36 values
// are sent.
constexpr int current_settings = 12;
const char* const current_members[] = {"CURRENT_", "MAX_FREQUENCY_", "MAX_FTIME_"};

// A file member as a number: integers, and true / false as 1 / 0.
std::optional<long> integer_of(const configs::Json& v) {
    // Booleans are tested first, so true/false become 1/0; floats, strings and other types give
    // nullopt, which callers treat like a missing member.
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<long>();
    return std::nullopt;
}

QSpinBox* option_spin(int low, int high, int chars) {
    auto* spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setAlignment(Qt::AlignRight);
    // Wide enough for `chars` characters plus 30 pixels for the arrows.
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
    // Button 0 starts checked, so each group begins on its first choice.
    group->button(0)->setChecked(true);
    // Extra widgets go in grid row 0, columns 1 onwards, beside the first radio button.
    for (int i = 0; i < static_cast<int>(beside.size()); ++i) grid->addWidget(beside[static_cast<std::size_t>(i)], 0, i + 1);
    return frame;
}

}  // namespace

// The year offset from 2000 goes in the high byte and the week in the low byte; for example, week
// 12 of 2023 gives 23 × 256 + 12 = 5900.
long date_code(int year, int week) { return (year - 2000L) * 256 + week; }

LoaderWidget::LoaderWidget(QWidget* parent, devices::ZeDAD& device, const QString& text, const std::string& config,
                           LockParent lock_parent, FileChoosers choosers)
    : QGroupBox(text, parent),
      device_(device),
      config_(config),
      lock_parent_(std::move(lock_parent)),
      choosers_(std::move(choosers)) {
    auto* layout = new QVBoxLayout(this);
    // The option frame is built only when trovik() is true. The serial and date code are then read
    // from the device at once, since both groups start on "keep existing".
    if (trovik()) layout->addWidget(build_options());
    layout->addWidget(build_files());
    if (trovik()) {
        update_serial();
        update_datecode();
    }
}

QGroupBox* LoaderWidget::build_options() {
    options_frame_ = new QGroupBox("Loader's options");
    auto* row = new QHBoxLayout(options_frame_);

    // Wide enough for any serial number or date code a device may hold, so
    // that "keep existing" never writes back a clamped value.
    serial_spin_ = option_spin(0, 65535, 4);
    serial_control_ = new QButtonGroup(this);
    row->addWidget(radio_frame("Serial number management",
                               {"Keep existing serial number", "Use manually selected serial number",
                                "Auto-increment serial number"},
                               serial_control_, {serial_spin_}));
    // Each click re-runs update_serial, which reads the device only when "keep existing" (id 0) is
    // checked.
    connect(serial_control_, &QButtonGroup::idClicked, this, [this] { update_serial(); });

    week_spin_ = option_spin(1, 53, 4);
    year_spin_ = option_spin(2021, 2099, 4);
    datecode_control_ = new QButtonGroup(this);
    row->addWidget(radio_frame("Datecode management",
                               {"Keep existing datecode", "Use manually selected datecode", "Use today datecode"},
                               datecode_control_, {week_spin_, year_spin_}));
    connect(datecode_control_, &QButtonGroup::idClicked, this, [this] { update_datecode(); });

    auto* modbus = new QGroupBox("Modbus address management");
    auto* modbus_row = new QHBoxLayout(modbus);
    keep_address_ = new QCheckBox("Keep existing slave address", modbus);
    keep_address_->setMinimumWidth(char_width(keep_address_, 30));
    address_spin_ = option_spin(0, 65535, 5);
    // Ticking the box reads the device's current address into the spin box; unticking it leaves
    // the value as it is.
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

QGroupBox* LoaderWidget::build_files() {
    auto* frame = new QGroupBox("File selection and write commands");
    auto* grid = new QGridLayout(frame);
    const auto add_row = [&](int r, const QString& label_text, const QString& placeholder, const QString& button_text,
                             QLineEdit*& entry, QPushButton*& button, void (LoaderWidget::*action)()) {
        auto* label = new QLabel(label_text, frame);
        label->setFixedWidth(label_width(label, 20));
        entry = new QLineEdit(placeholder, frame);
        entry->setReadOnly(true);
        entry->setMinimumWidth(char_width(entry, 120));
        set_field_colour(entry, "white");
        // Read-only entries take no typing; this filter catches double-clicks on them and opens a
        // chooser (see eventFilter).
        entry->installEventFilter(this);
        button = new QPushButton(button_text, frame);
        // Buttons stay disabled until a file, or a complete folder, has loaded.
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, action);
        grid->addWidget(label, r, 0);
        grid->addWidget(entry, r, 1);
        grid->addWidget(button, r, 2);
    };
    // Grid row 0 is the folder; the file rows sit in grid rows 1–3 but are indexed 0–2 in rows_
    // and row_texts.
    add_row(0, "Configuration folder", folder_placeholder, "Write all", dir_entry_, dir_button_,
            &LoaderWidget::onclick_write_all);
    const std::array<void (LoaderWidget::*)(), 3> actions = {&LoaderWidget::onclick_write_settings,
                                                              &LoaderWidget::onclick_write_access,
                                                              &LoaderWidget::onclick_write_current_tables};
    for (int r = 0; r < 3; ++r)
        add_row(r + 1, row_texts[r].label, file_placeholder, "Write", rows_[static_cast<std::size_t>(r)].entry,
                rows_[static_cast<std::size_t>(r)].button, actions[static_cast<std::size_t>(r)]);
    return frame;
}

bool LoaderWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick) return QGroupBox::eventFilter(watched, event);
    auto* entry = qobject_cast<QLineEdit*>(watched);
    // Disabled entries are passed on, so while lock_ui has disabled them a double-click opens no
    // chooser.
    if (!entry || !entry->isEnabled()) return QGroupBox::eventFilter(watched, event);
    if (entry == dir_entry_) {
        open_directory();
        return true;
    }
    for (int r = 0; r < 3; ++r) {
        if (rows_[static_cast<std::size_t>(r)].entry == entry) {
            // nullopt makes open_file ask the chooser for a path.
            open_file(static_cast<Row>(r), std::nullopt);
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

// Gives the dictionary that a row's file fills and its write reads.
configs::Json& LoaderWidget::dict_of(Row row) {
    switch (row) {
        case settings_row: return settings_dict;
        case access_row: return access_dict;
        case current_row: break;
    }
    return current_dict;
}

void LoaderWidget::open_settings_file(std::optional<QString> path) { open_file(settings_row, std::move(path)); }
void LoaderWidget::open_access_file(std::optional<QString> path) { open_file(access_row, std::move(path)); }
void LoaderWidget::open_current_tables_file(std::optional<QString> path) {
    open_file(current_row, std::move(path));
}

void LoaderWidget::open_file(Row row, std::optional<QString> path) {
    // An explicit path (from the folder scan or an open_*_file call) skips the chooser.
    const RowText& texts = row_texts[row];
    FileRow& r = rows_[row];
    const QString filepath = path ? *path : choosers_.open_file(this, texts.chooser_title, "Json files (*.json)");
    // The entry shows the path before it is checked, so a refused file stays visible in red.
    r.entry->setText(filepath);
    logging::debug("Trying to load " + filepath.toStdString() + " as " + texts.kind_word + " file");
    const auto refuse = [&](const std::exception& cause) {
        logging::debug(cause.what());
        set_field_colour(r.entry, "red");
        r.button->setEnabled(false);
    };
    // The dictionary is assigned only after both the name check and the load succeed, so a refused
    // file leaves the previous contents in place.
    try {
        configs::check_file_name(filepath.toStdString(), texts.kind);
        dict_of(row) = configs::load_json_file(filepath.toStdString());
    } catch (const core::IoError& e) {
        refuse(e);
        throw core::IoError("Error while loading Json file");
    } catch (const core::ValueError& e) {
        refuse(e);
        throw core::ValueError("Error while loading Json file");
    }
    logging::debug("Json file successfully loaded");
    // Only this success path enables the row's Write button.
    set_field_colour(r.entry, "greenyellow");
    r.button->setEnabled(true);
}

void LoaderWidget::open_directory() {
    const QString directory = choosers_.open_folder(this, "Select a directory that contains configuration files");
    // Cancelled: nothing chosen, nothing changes.
    if (directory.isEmpty()) return;
    logging::debug("Selected directory: " + directory.toStdString());
    dir_entry_->setText(directory);
    // Every file row is reset first, so only files found in this folder can enable a Write button.
    for (FileRow& r : rows_) {
        r.entry->clear();
        set_field_colour(r.entry, "white");
        r.button->setEnabled(false);
    }

    // Sorted, so that "the last one tried" is the same on every machine.
    std::vector<std::filesystem::path> entries;
    // A folder that cannot be listed is logged and then treated as empty: every count stays 0, and
    // the folder entry turns red.
    try {
        for (const auto& e : std::filesystem::directory_iterator(directory.toStdString())) entries.push_back(e.path());
    } catch (const std::filesystem::filesystem_error& e) {
        logging::error(e.what());
    }
    std::sort(entries.begin(), entries.end());

    std::array<int, 3> counts{};
    for (const auto& entry : entries) {
        const std::string name = entry.filename().string();
        for (int r = 0; r < 3; ++r) {
            // A file goes to the first row whose name pattern it contains, and the break stops it
            // from being tried for a later row, even when its load failed.
            if (name.find(configs::name_pattern(row_texts[r].kind)) == std::string::npos) continue;
            try {
                // A later successful match for the same row overwrites the earlier one, so the
                // last file in sorted order is what gets written.
                open_file(static_cast<Row>(r), QString::fromStdString(entry.string()));
                logging::info(row_texts[r].scan_success);
                // Only successful loads are counted; a file that matched but failed to load leaves
                // its row's count unchanged.
                ++counts[static_cast<std::size_t>(r)];
            } catch (const core::IoError& e) {
                logging::error(e.what());
            } catch (const core::ValueError& e) {
                logging::error(e.what());
            }
            break;
        }
    }

    // Example: counts {1,0,2} report "missing" (red), because missing is checked first; {1,2,1} is
    // yellow; only {1,1,1} is green and enables Write all.
    const bool missing = std::any_of(counts.begin(), counts.end(), [](int n) { return n == 0; });
    const bool too_many = std::any_of(counts.begin(), counts.end(), [](int n) { return n > 1; });
    if (missing) {
        logging::error("No configuration file found in the selected directory");
        set_field_colour(dir_entry_, "red");
    } else if (too_many) {
        logging::error("Too much files found in the selected directory");
        set_field_colour(dir_entry_, "yellow");
    } else {
        set_field_colour(dir_entry_, "greenyellow");
    }
    dir_button_->setEnabled(!missing && !too_many);
}

void LoaderWidget::set_today_datecode() {
    const QDate date = today();
    // QSpinBox clamps out-of-range values, so a week or year outside the spin boxes' ranges is
    // shown at the nearest bound.
    week_spin_->setValue(date.weekNumber());
    year_spin_->setValue(date.year());
}

void LoaderWidget::update_serial() {
    // Only "keep existing" (id 0) reads the device. In manual mode the value is left as typed; in
    // auto-increment mode it is left as the last write advanced it.
    if (serial_control_->checkedId() != 0) return;
    try {
        serial_spin_->setValue(static_cast<int>(device_.get_serial()));
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed to read the device serial number: ") + e.what());
        // A failed read falls back to serial 1 rather than leaving the previous value.
        serial_spin_->setValue(1);
    }
}

void LoaderWidget::update_datecode() {
    // Id 0 ("keep existing") reads the device below; id 1 (manual) leaves the spin boxes alone;
    // any other id uses today's date.
    switch (datecode_control_->checkedId()) {
        case 0: break;
        case 1: return;
        default: set_today_datecode(); return;
    }
    std::pair<int, int> date;
    try {
        date = device_.get_date();
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed to read the device datecode: ") + e.what());
        set_today_datecode();
        return;
    }
    const auto [year, week] = date;
    // These ranges match the spin boxes (2021–2099, weeks 1–53), so an accepted device date is
    // shown without clamping.
    if (!(year > 2020 && year < 2100) || !(week > 0 && week < 54)) {
        logging::error("Existing date-code is corrupted");
        set_today_datecode();
        return;
    }
    week_spin_->setValue(week);
    year_spin_->setValue(year);
}

void LoaderWidget::update_modbus_addr() {
    if (!keep_address_->isChecked()) return;
    try {
        address_spin_->setValue(static_cast<int>(device_.get_modbus_address()));
    } catch (const core::IoError& e) {
        // A failed read is only logged at info level and leaves the spin box's previous value.
        logging::info(std::string("Failed to read the device modbus address: ") + e.what());
    }
}

void LoaderWidget::unlock() {
    logging::debug("Unlock the device");
    // Each failed attempt costs RETRY_DELAY of the budget; no pause between
    // attempts, each already lasts one reply time-out.
    const int attempts = static_cast<int>(std::lround(TIMEOUT / RETRY_DELAY));
    for (int attempt = 1;; ++attempt) {
        try {
            device_.execute_cmd("UNLOCK", device_.f_key);
            logging::debug("Device successfully unlocked");
            return;
        } catch (const core::IoError&) {
            // Only IoError is retried; any other exception from execute_cmd leaves unlock at once.
            if (attempt >= attempts)
                throw core::IoError("Failed to Unlock the device within " + std::to_string(TIMEOUT) + "s");
        }
    }
}

// Collects an integer for every register in rw_list from settings_dict, then overrides SERIAL,
// DATE_CODE and MODBUS ADD PRESET, whatever the file holds for those names.
void LoaderWidget::write_settings() {
    logging::debug("Browse the dictionnay to find missing keys");
    std::map<std::string, long> settings;
    for (const devices::Register* reg : device_.rw_list) {
        const auto member = settings_dict.find(reg->name);
        const std::optional<long> value =
            member == settings_dict.end() ? std::nullopt : integer_of(*member);
        // A value the register cannot hold is reported like a missing one.
        if (!value || *value < 0 || *value > 65535) {
            logging::error("Failed to load " + reg->name + " from the dictionnary");
            continue;
        }
        settings[reg->name] = *value;
    }

    logging::debug("Force settings according to loader's options");
    long serial = 0;
    int week = 0, year = 0;
    if (trovik()) {
        // Both update calls run again before the values are read, so "keep existing" uses what the
        // device holds now rather than what was read when the window opened.
        update_serial();
        serial = serial_spin_->value();
        update_datecode();
        week = week_spin_->value();
        year = year_spin_->value();
    } else {
        logging::debug("Read serial number");
        try {
            serial = static_cast<long>(device_.get_serial());
        } catch (const core::IoError&) {
            throw core::IoError("Failed to read the device serial number");
        }
        logging::debug("Read date code");
        try {
            // get_date returns (year, week), unpacked here in that order.
            std::tie(year, week) = device_.get_date();
        } catch (const core::IoError&) {
            throw core::IoError("Failed to read the date code");
        }
    }
    logging::debug("Read modbus address");
    long preset_addr = 0;
    try {
        // The preset address is always read back from the device, with or without trovik().
        preset_addr = static_cast<long>(device_.get_modbus_address());
    } catch (const core::IoError&) {
        throw core::IoError("Failed to read the modbus preset address");
    }

    logging::info("Serial number: " + std::to_string(serial));
    settings["SERIAL"] = serial;
    logging::info("Date code: W" + std::to_string(week) + " " + std::to_string(year));
    settings["DATE_CODE"] = date_code(year, week);
    logging::info("Modbus preset address: " + std::to_string(preset_addr));
    settings["MODBUS ADD PRESET"] = preset_addr;

    device_.write_settings(settings);
    // Auto-increment (id 2) advances the spin box only after device_.write_settings has returned;
    // if the write throws, the next run reuses the same serial.
    if (trovik() && serial_control_->checkedId() == 2) serial_spin_->setValue(serial_spin_->value() + 1);
    logging::info("Write settings: Succedded");
}

// Builds an all-zero bitmap of rights.words() words and sets one bit for each <name>_ACCESS member
// equal to 1 (true also counts).
void LoaderWidget::write_access() {
    logging::debug("Load access parameters from json file");
    logging::debug("Browse the dictionnary to extract registers access data");
    const devices::AccessMap rights(device_);
    std::vector<std::uint16_t> bitmap(static_cast<std::size_t>(rights.words()), 0);
    // Sets `bit` of the bitmap when the member grants the right.
    const auto take = [&](const std::string& name, std::optional<int> bit) {
        const std::string member = name + "_ACCESS";
        const auto it = access_dict.find(member);
        if (it == access_dict.end()) {
            logging::error("Failed to load " + member + " from dictionnary: '" + member + "'");
            return;
        }
        const std::optional<long> value = integer_of(*it);
        // A value other than 0 or 1 is logged and leaves its bit clear, as a missing member does.
        if (!value || (*value != 0 && *value != 1)) {
            logging::error("Failed to load " + member + " from dictionnary: ");
            return;
        }
        // A member of 1 for an item that has no bit in the map (nullopt) grants nothing.
        if (*value == 1 && bit) devices::grant(bitmap, *bit);
    };
    for (const devices::Register* reg : device_.rw_list) take(reg->name, rights.register_bit(reg->address));
    for (const devices::Cmd& cmd : device_.cmd_list)
        if (cmd.access == "MANAGED") take(cmd.name, rights.command_bit(cmd));
    take("CURRENT_TABLE", rights.ftime_table_bit());
    // The words are widened to long because write_access takes that type.
    const std::vector<long> words(bitmap.begin(), bitmap.end());

    try {
        device_.write_access(words);
    } catch (const core::ValueError&) {
        // A ValueError from write_access marks the access entry red and is rethrown with its own
        // message; other exceptions pass through unchanged.
        set_field_colour(rows_[access_row].entry, "red");
        throw core::ValueError("Access table length error");
    }
    logging::info("Write access table: Succedded");
}

void LoaderWidget::write_current_tables() {
    std::vector<long> table;
    // Values are sent in groups per index: CURRENT_0, MAX_FREQUENCY_0, MAX_FTIME_0, CURRENT_1, and
    // so on. Unlike write_settings, a single bad member aborts the whole table with KeyError
    // before anything is sent.
    for (int j = 0; j < current_settings; ++j) {
        for (const char* prefix : current_members) {
            const auto it = current_dict.find(prefix + std::to_string(j));
            const std::optional<long> value = it == current_dict.end() ? std::nullopt : integer_of(*it);
            if (!value || *value < 0 || *value > 65535) {
                set_field_colour(rows_[current_row].entry, "red");
                throw core::KeyError("Failed to build table from json file");
            }
            table.push_back(*value);
        }
    }
    device_.write_current_table(table);
    logging::info("Write current table: Succedded");
}

// An IoError from unlock or `steps` is logged after failure_message and stops there. Any other
// exception, such as the KeyError from write_current_tables, is held until LOCK has been sent and
// the UI unlocked, then rethrown. If LOCK itself throws, that error propagates after the UI is
// unlocked, and the held exception is dropped.
void LoaderWidget::run_framed(const std::string& failure_message, const std::function<void()>& steps) {
    lock_ui(true);
    std::exception_ptr unhandled;
    try {
        unlock();
        steps();
    } catch (const core::IoError& e) {
        logging::error(failure_message + e.what());
    } catch (...) {
        unhandled = std::current_exception();
    }
    // The device is locked again whatever happened; the windows are unlocked
    // even when that fails.
    try {
        device_.execute_cmd("LOCK");
    } catch (...) {
        lock_ui(false);
        throw;
    }
    lock_ui(false);
    if (unhandled) std::rethrow_exception(unhandled);
}

void LoaderWidget::onclick_write_settings() {
    run_framed("Write settings operation failed: ", [this] {
        write_settings();
        // SAVE_SETTINGS is sent only when write_settings returns without throwing.
        device_.execute_cmd("SAVE_SETTINGS");
    });
}

void LoaderWidget::onclick_write_access() {
    run_framed("Write access operation failed: ", [this] {
        write_access();
        device_.execute_cmd("SAVE_ACCESS");
    });
}

void LoaderWidget::onclick_write_current_tables() {
    run_framed("Write current table operation failed: ", [this] {
        write_current_tables();
        device_.execute_cmd("SAVE_TABLES");
    });
}

void LoaderWidget::onclick_write_all() {
    // The steps run in order, and each runs only if the ones before it succeeded; the first error
    // stops the sequence, and saves already sent are not undone here.
    run_framed("Write all operation failed: ", [this] {
        write_settings();
        device_.execute_cmd("SAVE_SETTINGS");
        write_access();
        device_.execute_cmd("SAVE_ACCESS");
        write_current_tables();
        device_.execute_cmd("SAVE_TABLES");
        // Counters are cleared only when trovik() is true and the box is ticked, after all three
        // tables have been saved.
        if (trovik() && clear_counters_->isChecked()) {
            device_.execute_cmd("CLR_COUNTERS");
            device_.execute_cmd("SAVE_COUNTERS");
            logging::info("Clear counters: Succedded");
        }
    });
}

void LoaderWidget::lock_ui(bool state) {
    // The parent is told first, in both directions.
    if (lock_parent_) lock_parent_(state);
    if (state) {
        // Beside the write buttons, the file rows: a file chosen in the middle
        // of a write would change what the rest of the write sends.
        std::vector<QWidget*> lockable = {dir_button_, dir_entry_, options_frame_};
        for (const FileRow& r : rows_) {
            lockable.push_back(r.button);
            lockable.push_back(r.entry);
        }
        // run_framed pairs each lock_ui(true) with exactly one lock_ui(false) on every path, so
        // each restore() follows one disable().
        locked_.disable(lockable);
    } else {
        locked_.restore();
    }
}

}  // namespace gui
