// The Ze-DAD bootloader panel: choose a firmware HEX file, program it
// (optionally at high speed) and return the device to its application. The
// file check and the programming run are procedures; the run is a job of the
// device session, and the panel shows its progress and outcome.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"

#include <QGroupBox>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace gui {

class SessionBridge;
class TransferProgress;

namespace boot_widget_LED {

class BootWidget : public QGroupBox {
    Q_OBJECT
public:
    BootWidget(QWidget* parent, SessionBridge& session, const QString& text = "Boot frame",
               const std::string& config = "customer", FileChoosers choosers = FileChoosers::dialogs());

    void bt_load_file();
    // Posts the programming run; the panel and the main window wait for it.
    void bt_program();
    void invoke_bootloader();
    void start_app();

    const std::vector<std::string>& bt_lines() const { return bt_lines_; }
    QLineEdit* file_entry() const { return entry_; }
    QPushButton* program_button() const { return program_; }
    QCheckBox* quick_box() const { return quick_; }
    TransferProgress* progress() const { return progress_; }
    QProgressBar* progress_bar() const;
    QLabel* progress_label() const;
    // Null unless the release is "trovik".
    QGroupBox* debug_frame() const { return debug_frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* build_debug_frame();
    QGroupBox* build_options_frame();
    QGroupBox* build_commands_frame();

    SessionBridge& session_;
    std::string config_;
    FileChoosers choosers_;
    std::vector<std::string> bt_lines_;

    QGroupBox* debug_frame_ = nullptr;
    QPushButton* invoke_ = nullptr;
    QPushButton* start_ = nullptr;
    QCheckBox* quick_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QPushButton* program_ = nullptr;
    TransferProgress* progress_ = nullptr;
};

}  // namespace boot_widget_LED
}  // namespace gui
