// The Ze-DAD bootloader panel: choose a firmware HEX file, program it
// (optionally at high speed) and return the device to its application. The
// file check and the programming run are procedures; the panel shows them.
#pragma once
#include "gui/widgets/disabled_widgets.h"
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

namespace devices {
class Device;
}

namespace gui {

class TransferProgress;

namespace boot_widget_LED {

class BootWidget : public QGroupBox {
    Q_OBJECT
public:
    BootWidget(QWidget* parent, devices::Device& device, const QString& text = "Boot frame",
               const std::string& config = "customer", LockParent lock_parent = {},
               FileChoosers choosers = FileChoosers::dialogs());

    void bt_load_file();
    void bt_program();
    void invoke_bootloader();
    void start_app();
    void lock_ui(bool state);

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

    devices::Device& device_;
    std::string config_;
    LockParent lock_parent_;
    FileChoosers choosers_;
    std::vector<std::string> bt_lines_;

    QGroupBox* debug_frame_ = nullptr;
    QPushButton* invoke_ = nullptr;
    QPushButton* start_ = nullptr;
    QCheckBox* quick_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QPushButton* program_ = nullptr;
    TransferProgress* progress_ = nullptr;

    // States given back when the panel is unlocked.
    DisabledWidgets locked_;
};

}  // namespace boot_widget_LED
}  // namespace gui
