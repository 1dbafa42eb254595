// The Ze-DAD settings loader window: settings, access rights and the LED
// current table from signed JSON files, one file at a time or all three
// from one folder. The panel chooses files and shows them; the loading and
// the framed writes are procedures::SettingsLoader's.
#pragma once
#include "gui/widgets/disabled_widgets.h"
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"
#include "procedures/settings_loader.h"

#include <QDate>
#include <QGroupBox>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace devices {
class Device;
}

namespace gui {

// How a loader window shows its shape's files.
struct LoaderLook {
    const procedures::LoaderShape* shape;
    QString folder_label;
    std::vector<QString> row_labels;      // one per file of the shape, in order
    std::vector<QString> chooser_titles;  // one per file of the shape, in order
    int entry_chars;
};
// "Configuration folder", "device's configuration", "Access control",
// "Current tables"; entries 120 characters wide.
const LoaderLook& led_loader_look();

class LoaderWidget : public QGroupBox {
    Q_OBJECT
public:
    // The file rows, in screen order.
    enum Row { settings_row, access_row, current_row };

    LoaderWidget(QWidget* parent, devices::Device& device, const QString& text = "Loader frame",
                 const std::string& config = "customer", LockParent lock_parent = {},
                 FileChoosers choosers = FileChoosers::dialogs(), const LoaderLook& look = led_loader_look());

    // Buttons.
    void onclick_write_all();
    void onclick_write_settings() { onclick_write(settings_row); }
    void onclick_write_access() { onclick_write(access_row); }
    void onclick_write_current_tables() { onclick_write(current_row); }
    void onclick_write(int row);
    // File rows; without a path the file chooser asks for one. A refused
    // file is logged with its reason, turns its row red and takes back what
    // the row held.
    void open_settings_file(std::optional<QString> path = std::nullopt) { open_file(settings_row, std::move(path)); }
    void open_access_file(std::optional<QString> path = std::nullopt) { open_file(access_row, std::move(path)); }
    void open_current_tables_file(std::optional<QString> path = std::nullopt) {
        open_file(current_row, std::move(path));
    }
    void open_file(int row, std::optional<QString> path);
    void open_directory();
    // Options of the in-house release.
    void update_serial();
    void update_datecode();
    void update_modbus_addr();
    void lock_ui(bool state);

    // Where today's date comes from (the date code); the system clock unless replaced.
    void set_today(std::function<QDate()> today) { today_ = std::move(today); }

    const procedures::SettingsLoader& loader() const { return loader_; }
    QLineEdit* dir_entry() const { return dir_entry_; }
    QPushButton* dir_button() const { return dir_button_; }
    QLineEdit* file_entry(int row) const { return rows_.at(static_cast<std::size_t>(row)).entry; }
    QPushButton* write_button(int row) const { return rows_.at(static_cast<std::size_t>(row)).button; }
    // Null unless the release is the one with options.
    QGroupBox* options_frame() const { return options_frame_; }
    QButtonGroup* serial_control() const { return serial_control_; }
    QButtonGroup* datecode_control() const { return datecode_control_; }
    QSpinBox* serial_spin() const { return serial_spin_; }
    QSpinBox* week_spin() const { return week_spin_; }
    QSpinBox* year_spin() const { return year_spin_; }
    QCheckBox* keep_address_box() const { return keep_address_; }
    QSpinBox* address_spin() const { return address_spin_; }
    QCheckBox* clear_counters_box() const { return clear_counters_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FileRow {
        configs::FileKind kind;
        QLineEdit* entry = nullptr;
        QPushButton* button = nullptr;
    };

    bool with_options() const { return config_ == look_.shape->options_release; }
    QGroupBox* build_options();
    QGroupBox* build_files();
    int row_of(configs::FileKind kind) const;
    // Shows a file tried for a row: its path, green or red, Write on or off.
    void show_choice(const procedures::FileChoice& choice);
    procedures::IdentityRules identity_rules();
    // Locks, runs the write, unlocks; shows what it refused and passes on
    // what it did not report.
    void run_write(const std::function<procedures::WriteOutcome()>& write);
    procedures::DateCode today_date_code() const;
    void show_date_code(const procedures::DateCode& code);

    devices::Device& device_;
    std::string config_;
    LockParent lock_parent_;
    FileChoosers choosers_;
    const LoaderLook& look_;
    procedures::SettingsLoader loader_;
    std::function<QDate()> today_ = [] { return QDate::currentDate(); };

    QLineEdit* dir_entry_ = nullptr;
    QPushButton* dir_button_ = nullptr;
    std::vector<FileRow> rows_;

    QGroupBox* options_frame_ = nullptr;
    QButtonGroup* serial_control_ = nullptr;
    QButtonGroup* datecode_control_ = nullptr;
    QSpinBox* serial_spin_ = nullptr;
    QSpinBox* week_spin_ = nullptr;
    QSpinBox* year_spin_ = nullptr;
    QCheckBox* keep_address_ = nullptr;
    QSpinBox* address_spin_ = nullptr;
    QCheckBox* clear_counters_ = nullptr;

    // States given back when the panel is unlocked.
    DisabledWidgets locked_;
};

}  // namespace gui
