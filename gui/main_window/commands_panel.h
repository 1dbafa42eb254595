// The main window's "Commands" frame: one button per configured device
// command, in the configuration's groups. A button runs its command with
// the factory key, as a job of the device session; the access rights
// enable or disable it.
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

class SessionBridge;

class CommandsPanel : public QGroupBox {
    Q_OBJECT
public:
    CommandsPanel(SessionBridge& session, const configs::Configuration& config, std::optional<long> key);

    // Logs "{name} command: Acknoleged" or "{name} command: Failed: {exc}".
    // A name the device lacks ends the handler as an unhandled error.
    void on_click_cmd(const std::string& name);

    // Per button, in order: granted, withheld, or none where the bitmap says
    // nothing (on then); all off when commands cannot go (`usable` false).
    void show_rights(const std::vector<std::optional<bool>>& rights, bool usable);

    const std::vector<std::string>& names() const { return names_; }
    QPushButton* button(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

Q_SIGNALS:
    // A command the device acknowledged.
    void executed(const QString& name);

private:
    SessionBridge& session_;
    std::optional<long> key_;
    std::vector<std::string> names_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace gui
