// The serial port panel: port choice, open/close with a lamp, the device's
// Modbus address, and a scan for the first device that identifies itself.
// Opening, closing, the address and the scan are jobs of the device
// session: each takes effect between the jobs before and after it, and the
// panel shows what the session's state says.
#pragma once
#include "gui/widgets/step_spin_box.h"
#include "session/job.h"
#include "trov_modbus/serial_port.h"

#include <QComboBox>
#include <QGroupBox>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace session {
struct SessionState;
}

namespace gui {

class LedWidget;
class Rs485Controls;
class SessionBridge;

// Drop-down list that asks for fresh choices each time it is about to open.
class PortList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
Q_SIGNALS:
    void about_to_open();
};

// Ports offered besides the ones the system lists: paths given on the
// command line (--port-hint) and in FLASH_PORT_HINTS (colon-separated), so
// that a simulator's pseudo-terminal can be chosen.
void set_port_hints(std::vector<std::string> paths);
std::vector<std::string> port_hints();
// The system's ports followed by the hints that are not among them.
std::vector<trov_modbus::PortInfo> available_ports();

class ComWidget : public QGroupBox {
    Q_OBJECT
public:
    ComWidget(QWidget* parent, SessionBridge& session, const QString& text = "Modbus COM management",
              std::function<void()> on_open = {}, std::function<void()> on_close = {});

    void get_serial_list();
    // Chooses the port named `name` where the list offers it, as a click
    // would; false when it is not offered.
    bool choose_port(const std::string& name);
    // Opens the chosen port and reaches the device there (its verdict said).
    void on_click_com_open();
    // Closes once the jobs before it are done; a scan under way stops first.
    void on_click_com_close();
    // The address in the box, for the requests after the jobs before it:
    // another device, checked and read as at an opening.
    void change_device_addr();
    void on_click_scan();
    void on_click_stop();
    // The port closed itself (the device went away): the panel goes to its
    // closed state with the lamp red and says so once.
    void on_port_lost(const QString& port);
    // Offers the ports that came or went since the list was made, keeping
    // the one chosen; nothing while a port is open or the list is shown.
    void refresh_port_list();

    // The panel shows an open port.
    bool is_open() const { return is_open_; }

    // Where the kernel's device tree is read for what the list says of each
    // port and for a USB adapter's latency timer; /sys unless a test gives a
    // tree of its own.
    void set_sysfs_root(std::string root) { sysfs_root_ = std::move(root); }

    bool scanning() const { return scan_job_.has_value(); }
    const std::vector<trov_modbus::PortInfo>& ports() const { return ports_; }

    LedWidget* port_led() const { return led_; }
    PortList* port_list() const { return port_list_; }
    QPushButton* open_button() const { return open_button_; }
    StepSpinBox* address_box() const { return address_; }
    QPushButton* scan_button() const { return scan_button_; }
    Rs485Controls* rs485_controls() const { return rs485_; }

private:
    void on_open_button();
    void on_scan_button();
    // What the session's state says: open or closed (the window told), a
    // close waiting.
    void show_session(const session::SessionState& state);
    // The panel's controls for an open or a closed port; the lamp is left to the caller.
    void show_opened();
    void show_closed();
    void end_scan();
    // Fills the list, keeping the chosen port where it is still offered.
    void show_ports(std::vector<trov_modbus::PortInfo> ports);
    void remember_rs485();
    void restore_rs485();

    SessionBridge& session_;
    std::function<void()> on_open_;
    std::function<void()> on_close_;
    std::vector<trov_modbus::PortInfo> ports_;
    std::string sysfs_root_ = "/sys";
    std::string remembered_port_;
    bool chosen_by_user_ = false;
    bool is_open_ = false;  // as the session's state last said
    std::optional<session::JobId> scan_job_;

    LedWidget* led_;
    PortList* port_list_;
    QPushButton* open_button_;
    StepSpinBox* address_;
    QPushButton* scan_button_;
    Rs485Controls* rs485_;
};

}  // namespace gui
