// The device loader of the factory release: from one configuration folder
// it takes the BT and HT firmware files and the four configuration files,
// and "Program All" programs BT, writes the whole configuration and programs
// HT, in that order, stopping at the first step that fails. The Ri-ZE
// bootloader panel and settings loader are embedded whole below the folder
// row, so each step can also be run or repeated on its own.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"
#include "procedures/outcome.h"

#include <QGroupBox>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace gui {

class SessionBridge;
namespace boot_widget {
class BootWidget;
}
namespace settings_loader_widget {
class LoaderWidget;
}

namespace loader_widget {

class LoaderWidget : public QGroupBox {
    Q_OBJECT
public:
    // `session` drives a Ri-ZE (a kind with two processors).
    LoaderWidget(QWidget* parent, SessionBridge& session, const QString& text = "Loader",
                 const std::string& config = "customer", FileChoosers choosers = FileChoosers::dialogs());

    // Double-click on the folder entry; without a folder the chooser asks
    // for one, and cancelling it changes nothing.
    void onclick_load_folder(std::optional<QString> folder = std::nullopt);
    // The Program All button: the three steps as one job of the device
    // session, so that nothing else reaches the device from the first step
    // to the last; the windows wait for it.
    void program_all();

    QLineEdit* folder_entry() const { return entry_; }
    QPushButton* program_all_button() const { return program_all_; }
    boot_widget::BootWidget* boot_frame() const { return boot_frame_; }
    settings_loader_widget::LoaderWidget* conf_loader_frame() const { return conf_loader_frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load_firmware_files(const QString& folder);
    void load_config_files(const QString& folder);
    void update_program_all_button();

    SessionBridge& session_;
    FileChoosers choosers_;

    QLineEdit* entry_ = nullptr;
    QPushButton* program_all_ = nullptr;
    boot_widget::BootWidget* boot_frame_ = nullptr;
    settings_loader_widget::LoaderWidget* conf_loader_frame_ = nullptr;
};

}  // namespace loader_widget
}  // namespace gui
