// The Ri-ZE bootloader panel: one firmware file for each processor (BT, the
// one on the bus, and HT, reached through it), chosen one by one or found
// together in a firmware folder, each programmed on its own. The factory
// release adds the single bootloader and application commands of both
// processors. The device loader embeds one.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"
#include "procedures/firmware_folder.h"
#include "procedures/firmware_run.h"

#include <QGroupBox>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace session {
class JobContext;
}

namespace gui {

class SessionBridge;
class TransferProgress;

namespace boot_widget {

class BootWidget : public QGroupBox {
    Q_OBJECT
public:
    // `session` drives a Ri-ZE (a kind with two processors).
    BootWidget(QWidget* parent, SessionBridge& session, const QString& text = "Boot frame",
               const std::string& config = "customer", FileChoosers choosers = FileChoosers::dialogs());

    // The firmware folder (double-click on its entry): both rows reset, then
    // the folder searched for one file of each processor, with its verdict.
    void onclick_load_directory();
    // A file by path, read and checked whole; throws (an input/output error,
    // or the file's fault) and changes nothing when it cannot be held.
    void load_bt_file(const std::string& filepath);
    void load_ht_file(const std::string& filepath);
    // The file choosers of the two rows (double-click on their entries).
    void bt_load_file();
    void ht_load_file();
    // The Program buttons: each posts its processor's run as a job; the
    // windows wait for it, an unexpected error is the application's to report.
    void bt_program();
    void ht_program();
    // A run as a caller composes it into a job of its own (the device
    // loader's Program All): the file and options as the panel shows them
    // now, the progress on its bar. show_outcome() shows how it went.
    using Task = std::function<procedures::Outcome(session::JobContext&)>;
    Task bt_program_task();
    Task ht_program_task();
    void show_outcome(const procedures::Outcome& outcome);

    // Both rows back to "Double clic to select a file", white, Program off,
    // their files dropped.
    void reset_rows();
    // Shows a folder chosen elsewhere (the device loader) in the folder entry, white.
    void show_folder(const QString& folder);

    QLineEdit* dir_entry() const { return dir_entry_; }
    const QString& dir_path() const { return dir_path_; }
    QLineEdit* bt_entry() const { return bt_.entry; }
    QLineEdit* ht_entry() const { return ht_.entry; }
    QPushButton* bt_prog_button() const { return bt_.program; }
    QPushButton* ht_prog_button() const { return ht_.program; }
    QCheckBox* fast_box() const { return fast_; }
    TransferProgress* progress() const { return progress_; }
    const std::vector<std::string>& bt_lines() const { return bt_.lines; }
    const std::vector<std::string>& ht_lines() const { return ht_.lines; }
    // Null unless the release is "factory".
    QGroupBox* debug_frame() const { return debug_frame_; }
    const std::vector<QPushButton*>& debug_buttons() const { return debug_buttons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One processor's row: its file and the button that programs it.
    struct Row {
        const procedures::FirmwareSide* side = nullptr;
        QLineEdit* entry = nullptr;
        QPushButton* program = nullptr;
        std::vector<std::string> lines;
    };

    QGroupBox* build_debug_frame();
    QGroupBox* build_options_frame();
    QGroupBox* build_commands_frame();
    void add_file_row(QGridLayout* grid, int line, const QString& label, Row& row);
    Row& row_of(const procedures::FirmwareSide& side);
    void load_file(Row& row, const std::string& filepath);
    void choose_file(Row& row);
    Task program_task(Row& row, const procedures::ProgramRun& run);
    void program(Row& row, const procedures::ProgramRun& run);

    SessionBridge& session_;
    std::string config_;
    FileChoosers choosers_;

    QGroupBox* debug_frame_ = nullptr;
    std::vector<QPushButton*> debug_buttons_;
    QCheckBox* fast_ = nullptr;
    QLineEdit* dir_entry_ = nullptr;
    QString dir_path_;
    Row bt_;
    Row ht_;
    TransferProgress* progress_ = nullptr;
};

}  // namespace boot_widget
}  // namespace gui
