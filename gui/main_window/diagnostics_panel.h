// The main window's diagnostics area, where the configuration has one: the
// diagnostic counters with their READ button, the diagnostic commands, the
// client-side link error counters and the fault-injection buttons.
#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class QPushButton;

namespace configs {
struct Configuration;
struct item;
}  // namespace configs
namespace devices {
class Device;
struct Register;
}  // namespace devices
namespace procedures {
struct DiagReading;
}

namespace gui {

class SessionBridge;
class ValueField;

// Link faults counted from the link's feedback since the program started.
struct LinkErrorCounts {
    long timeout = 0;
    long frame = 0;
    long crc = 0;
};

class DiagnosticsPanel : public QWidget {
    Q_OBJECT
public:
    // `on_item` runs a diagnostic command by name (the main window's
    // dispatch); `counts` are shown and cleared here; `hack_address` is the
    // device address the fault-injection requests go to.
    DiagnosticsPanel(SessionBridge& session, const configs::item& area, const configs::Configuration& config,
                     const std::vector<devices::Register*>& counters, LinkErrorCounts& counts,
                     std::function<void(const std::string&)> on_item, int hack_address);

    // Each counter in its own request; a failed one turns "red" and the next follows.
    void read_all_diag();
    // The counters shown are no longer the device's: the never-read colour.
    void show_not_current();
    // One echo request carrying the fault; its errors end the handler as an unhandled error.
    void on_click_hack(const std::optional<std::string>& hack);
    // Shows the link error counts again.
    void show_counts();

    ValueField* counter_field(int i) const { return counter_fields_.at(static_cast<std::size_t>(i)); }
    QPushButton* read_button() const { return read_button_; }
    const std::vector<QPushButton*>& command_buttons() const { return command_buttons_; }
    const std::vector<QPushButton*>& hack_buttons() const { return hack_buttons_; }
    // Controls usable only while the port is open.
    std::vector<QWidget*> open_only_widgets() const;

private:
    void show_counters(const procedures::DiagReading& reading);
    QGroupBox* build_counters(const configs::item& sub);
    QGroupBox* build_commands(const configs::item& sub);
    QGroupBox* build_client_counters(const configs::item& sub);
    QGroupBox* build_hacks(const configs::item& sub);

    SessionBridge& session_;
    const configs::Configuration& config_;
    std::vector<devices::Register*> counters_;
    LinkErrorCounts& counts_;
    std::function<void(const std::string&)> on_item_;
    int hack_address_;

    std::vector<ValueField*> counter_fields_;
    QPushButton* read_button_ = nullptr;
    std::vector<QPushButton*> command_buttons_;
    std::vector<QPushButton*> open_only_commands_;
    std::vector<QPushButton*> hack_buttons_;
    ValueField* timeout_field_ = nullptr;
    ValueField* frame_field_ = nullptr;
    ValueField* crc_field_ = nullptr;
};

}  // namespace gui
