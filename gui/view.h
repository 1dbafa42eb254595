// The main window: serial port panel, menus and controls on top; command,
// setting, supervision, flag and (when configured) diagnostics areas in the
// centre; the log panel at the bottom. Refreshes the supervision registers
// and the access rights every second while the port is open.
#pragma once
#include "gui/reg_view.h"
#include "trov_modbus/feedback.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace configs {
struct Configuration;
struct item;
}  // namespace configs
namespace devices {
class Device;
}
namespace trov_modbus {
class Modbus;
}

namespace gui {

class ComWidget;
class LedWidget;
class LogWidget;
class ValueField;

class View : public QWidget, public RowHost {
    Q_OBJECT
public:
    // `screen_height` replaces the screen's own height (tests of the layout rule).
    View(trov_modbus::Modbus& link, devices::Device& device, const configs::Configuration& config,
         std::optional<int> screen_height = std::nullopt);
    ~View() override;

    // Handlers.
    void one_sec_tick();
    void refresh();
    void lock_ui(bool state);
    void on_open_com();
    void on_close_com();
    void on_rw_spinbox_change(int i);
    void on_2xclick_rw(int i);
    void on_click_R(int i);
    void on_click_W(int i);
    void on_click_read_all_rw();
    void on_click_write_all_rw();
    void read_all_ro();
    void read_access();
    void read_all_diag();
    void on_click_cmd(const std::string& name);
    void on_click_item(const std::string& name);
    void on_click_force_unlock();
    void on_click_hack(const std::optional<std::string>& hack);
    bool check_value(const devices::Register& reg, std::uint64_t value) const;
    void GUI_output_handler(const trov_modbus::Feedback& record);

    // RowHost, for the register edit dialog.
    const devices::Register& rw_register(int index) const override;
    long rw_value(int index) const override;
    void store_changed_value(int index, long value) override;

    // The period of the tick (1000 ms); takes effect at once.
    void set_tick_period(int ms);
    bool autorefresh() const;
    bool force_unlock() const;

    devices::Device& device;
    trov_modbus::Modbus& link;
    const configs::Configuration& config;

    std::vector<devices::Register*> ro_list;
    std::vector<devices::Register*> rw_list;
    std::vector<devices::Register*> diag_list;

    bool bootloader = false;
    bool factory_access = false;
    bool inhibit_refresh = false;
    // True when the centre lives in a vertical scrolled frame.
    bool scrolled = false;

    std::vector<QWidget*> disable_on_closed_com_widget_list;

    std::vector<long> rw_ctrl_value;
    std::vector<std::string> rw_ctrl_str;
    std::vector<ValueField*> rw_fields;
    std::vector<QSpinBox*> rw_spinboxes;
    std::vector<QPushButton*> rw_r_buttons;
    std::vector<QPushButton*> rw_w_buttons;
    QPushButton* read_all_rw_button = nullptr;
    QPushButton* write_all_rw_button = nullptr;

    std::vector<std::string> ro_ctrl_str;
    std::vector<ValueField*> ro_field;  // null for flag registers
    std::vector<std::vector<LedWidget*>> ro_led;
    QPushButton* ro_read_button = nullptr;

    std::vector<long> diag_ctrl_value;
    std::vector<std::string> diag_ctrl_str;
    std::vector<ValueField*> diag_field;
    QPushButton* diag_read_button = nullptr;

    std::vector<QPushButton*> cmd_buttons;
    std::vector<std::string> cmd_list;
    std::vector<QPushButton*> menu_widgets;
    std::vector<QPushButton*> diag_cmd_buttons;
    std::vector<QPushButton*> hacks_buttons;

    long timeout_error_count = 0;
    long frame_error_count = 0;
    long crc_error_count = 0;
    // Shown only with a client counters area.
    ValueField* timeout_error_field = nullptr;
    ValueField* frame_error_field = nullptr;
    ValueField* crc_error_field = nullptr;

    QCheckBox* autorefresh_var = nullptr;
    QCheckBox* force_unlock_var = nullptr;
    ComWidget* com_widget = nullptr;
    LogWidget* log_widget = nullptr;

private:
    void creer_widgets();
    QWidget* build_top_frame();
    void build_centre(QGridLayout* grid);
    QGroupBox* build_commands_frame();
    void build_rw_rows(QGridLayout* setting_grid, QGridLayout* factory_grid);
    void add_rw_row(QGridLayout* grid, int i);
    QGroupBox* build_supervision_frame();
    QGroupBox* build_flags_frame();
    QWidget* build_diag_area(const configs::item& area);
    QGroupBox* build_diag_counters(const configs::item& sub);
    QGroupBox* build_diag_commands(const configs::item& sub);
    QGroupBox* build_client_counters(const configs::item& sub);
    QGroupBox* build_hacks(const configs::item& sub);

    void set_open_only_enabled(bool enabled);
    void set_write_controls_enabled(bool enabled);
    void show_rw_value(int i, std::uint64_t value);
    void show_counters();
    std::vector<std::uint16_t> read_block(long first, long count);
    // The actions of the "Menus" and diagnostics command buttons, by name.
    std::map<std::string, std::function<void()>> item_actions();

    QWidget* centre_ = nullptr;
    QTimer* tick_ = nullptr;
    int tick_period_ms_ = 1000;
    int hack_address_ = 1;
    int screen_height_ = 0;
};

}  // namespace gui
