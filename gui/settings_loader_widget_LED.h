// The Ze-DAD settings loader: writes settings, access rights and the LED
// current table from signed JSON files, one file at a time or all three from
// one folder, each write framed by UNLOCK ... save ... LOCK.
#pragma once
#include "gui/disabled_widgets.h"
#include "configs/json_text.h"
#include "gui/tool_windows.h"

#include <QDate>
#include <QGroupBox>

#include <array>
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
class ZeDAD;
}

namespace gui {

class LoaderWidget : public QGroupBox {
    Q_OBJECT
public:
    // Unlock budget in seconds, spent RETRY_DELAY per failed attempt.
    static constexpr int TIMEOUT = 20;
    static constexpr double RETRY_DELAY = 0.1;

    // The three file rows, in screen order.
    enum Row { settings_row, access_row, current_row };

    LoaderWidget(QWidget* parent, devices::ZeDAD& device, const QString& text = "Loader frame",
                 const std::string& config = "customer", LockParent lock_parent = {},
                 FileChoosers choosers = FileChoosers::dialogs());

    // Buttons.
    void onclick_write_all();
    void onclick_write_settings();
    void onclick_write_access();
    void onclick_write_current_tables();
    // File rows; without a path the file chooser asks for one. A refused file
    // turns the row red and fails with "Error while loading Json file".
    void open_settings_file(std::optional<QString> path = std::nullopt);
    void open_access_file(std::optional<QString> path = std::nullopt);
    void open_current_tables_file(std::optional<QString> path = std::nullopt);
    void open_directory();
    // Options of the in-house release.
    void update_serial();
    void update_datecode();
    void update_modbus_addr();
    // Steps of the writes.
    void unlock();
    void write_settings();
    void write_access();
    void write_current_tables();
    void lock_ui(bool state);

    configs::Json settings_dict = configs::Json::object();
    configs::Json access_dict = configs::Json::object();
    configs::Json current_dict = configs::Json::object();

    // Today's date for the date code; replaceable in tests.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    QLineEdit* dir_entry() const { return dir_entry_; }
    QPushButton* dir_button() const { return dir_button_; }
    QLineEdit* file_entry(Row row) const { return rows_[row].entry; }
    QPushButton* write_button(Row row) const { return rows_[row].button; }
    // Null unless the release is "trovik".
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
        QLineEdit* entry = nullptr;
        QPushButton* button = nullptr;
    };

    bool trovik() const { return config_ == "trovik"; }
    QGroupBox* build_options();
    QGroupBox* build_files();
    configs::Json& dict_of(Row row);
    void open_file(Row row, std::optional<QString> path);
    // Locks, unlocks the device, runs `steps`, then LOCK and unlock in every case.
    void run_framed(const std::string& failure_message, const std::function<void()>& steps);
    void set_today_datecode();

    devices::ZeDAD& device_;
    std::string config_;
    LockParent lock_parent_;
    FileChoosers choosers_;

    QLineEdit* dir_entry_ = nullptr;
    QPushButton* dir_button_ = nullptr;
    std::array<FileRow, 3> rows_{};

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

// Device date code of ISO week `week` of `year`: (year - 2000) * 256 + week.
long date_code(int year, int week);

}  // namespace gui
