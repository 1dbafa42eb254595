// What both settings loader windows are: a folder row and one row per file
// of their procedures::LoaderShape, each with its Write button, a "Backup…"
// button that makes such a folder from the device, and, in the release that
// has them, the identity options. The panel chooses files and
// shows them; the loading and the framed writes are
// procedures::SettingsLoader's, run as jobs of the device session. The Ze-DAD and the Ri-ZE windows
// (settings_loader_widget_LED.h, settings_loader_widget.h) differ only by
// their LoaderLook and the names of their rows.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"
#include "procedures/settings_loader.h"

#include <QDate>
#include <QGroupBox>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace session {
class JobContext;
}

namespace gui {

class SessionBridge;

// How a loader window shows the files of its device's shape
// (procedures::loader_shape of the device's kind).
struct LoaderLook {
    struct FileText {
        configs::FileKind kind;
        QString row_label;
        QString chooser_title;
    };
    QString folder_label;
    std::vector<FileText> files;  // a file kind the look lacks shows the shape's own name
    int entry_chars;

    FileText text(const procedures::LoaderFile& file) const;
};

class SettingsLoaderPanel : public QGroupBox {
    Q_OBJECT
public:
    SettingsLoaderPanel(QWidget* parent, SessionBridge& session, const QString& text, const std::string& config,
                        FileChoosers choosers, const LoaderLook& look);

    // Buttons: each posts its write as a job; the windows wait for it. A
    // failure the write has not logged (a table member missing, a failing
    // final LOCK) is then the application's to report as an unhandled error.
    void onclick_write_all();
    void onclick_write(int row);
    // "Backup…": asks for a parent folder and makes a backup of the device
    // in it (procedures::backup_device), the folder made named in the log.
    // Cancelling the chooser changes nothing; a device it cannot vouch is of
    // this kind gives none.
    void onclick_backup();
    // "Write all" for a caller that composes it into a job of its own (the
    // device loader): the files, options and identity choices as the panel
    // shows them now. None, logged, when the typed address cannot be written.
    using WriteTask = std::function<procedures::WriteOutcome(session::JobContext&)>;
    std::optional<WriteTask> write_all_task();
    // What a write came to: refused rows red, the identity written shown, the
    // next serial number for auto-increment, the main window told.
    void show_written(const procedures::WriteOutcome& written);

    // File rows, numbered in screen order from 0; without a path the file
    // chooser asks for one (cancelled: an empty path, refused). A refused
    // file is logged with its reason, turns its row red and takes back what
    // the row held.
    void open_file(int row, std::optional<QString> path);
    // Without a folder the folder chooser asks for one; cancelling it
    // changes nothing. The rows are emptied, then filled by the scan.
    // Why the preset address typed in the options cannot be written; empty
    // when it can, or when the device's own address is kept.
    std::string typed_address_problem() const;
    // The scan made; none when the chooser was cancelled.
    std::optional<procedures::FolderScan> open_directory(std::optional<QString> folder = std::nullopt);

    // Options of the release that has them; "keep existing" reads the device (a job).
    void update_serial();
    void update_datecode();
    void update_modbus_addr();

    // Where today's date comes from (the date code); the system clock unless replaced.
    void set_today(std::function<QDate()> today) { today_ = std::move(today); }

    const procedures::SettingsLoader& loader() const { return *loader_; }

Q_SIGNALS:
    // A write went to the device (whole or not), the windows unlocked.
    void device_written();

public:
    const LoaderLook& look() const { return look_; }
    // The folder last chosen (empty before any).
    QString dir_path() const { return dir_path_; }
    QLineEdit* dir_entry() const { return dir_entry_; }
    QPushButton* dir_button() const { return dir_button_; }
    QPushButton* backup_button() const { return backup_button_; }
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
    // "Verify after write": a Write all reads back what it wrote. On at first.
    QCheckBox* verify_box() const { return verify_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FileRow {
        configs::FileKind kind;
        QLineEdit* entry = nullptr;
        QPushButton* button = nullptr;
    };

    bool with_options() const { return config_ == loader_->shape().options_release; }
    QGroupBox* build_options();
    QGroupBox* build_files();
    int row_of(configs::FileKind kind) const;
    // Shows a file tried for a row: its path, green or red, Write on or off.
    void show_choice(const procedures::FileChoice& choice);
    // The identity choices as the options show them now; their values are
    // worked out (and "keep existing" read) inside the write's job.
    procedures::IdentityRules identity_rules();
    // A typed preset address no device can have: logged; false when the
    // write must not go.
    bool typed_address_usable() const;
    // Posts a write as a job that holds the windows.
    void run_write(const std::string& name, WriteTask task);
    procedures::DateCode today_date_code() const;
    void show_date_code(const procedures::DateCode& code);

    SessionBridge& session_;
    std::string config_;
    FileChoosers choosers_;
    const LoaderLook& look_;
    // Shared with the write jobs: a window closed while its write waits or
    // runs leaves the job what it writes.
    std::shared_ptr<procedures::SettingsLoader> loader_;
    std::function<QDate()> today_ = [] { return QDate::currentDate(); };

    QString dir_path_;
    QLineEdit* dir_entry_ = nullptr;
    QPushButton* dir_button_ = nullptr;
    QPushButton* backup_button_ = nullptr;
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
    QCheckBox* verify_ = nullptr;
};

}  // namespace gui
