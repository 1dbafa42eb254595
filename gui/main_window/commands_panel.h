// The main window's "Commands" frame: one button per configured device
// command, in the configuration's groups. A button runs its command with
// the factory key; the access rights enable or disable it.
#pragma once
#include <QGroupBox>

#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace configs {
struct Configuration;
}
namespace devices {
class Device;
}

namespace gui {

class CommandsPanel : public QGroupBox {
    Q_OBJECT
public:
    CommandsPanel(devices::Device& device, const configs::Configuration& config, std::optional<long> key);

    // Logs "{name} command: Acknoleged" or "{name} command: Failed: {exc}".
    // A name the device lacks ends the handler as an unhandled error.
    void on_click_cmd(const std::string& name);

    // Per button, in order: enable, disable, or none to leave it.
    void apply_rights(const std::vector<std::optional<bool>>& rights);
    void set_all_enabled(bool enabled);

    const std::vector<std::string>& names() const { return names_; }
    QPushButton* button(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

Q_SIGNALS:
    // A command the device acknowledged.
    void executed(const QString& name);

private:
    devices::Device& device_;
    std::optional<long> key_;
    std::vector<std::string> names_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace gui
