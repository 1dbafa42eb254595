// The main window's setting rows: per register a value field, a spin box for
// the value to write and its "R" and "W" buttons, then the "R/W All
// registers" row. Rows named in the configuration's factory list sit in the
// "Factory registers" frame, the others in "Setting registers". Each button
// posts one job to the device session and shows its outcome when it comes.
#pragma once
#include "gui/main_window/reg_view.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QGroupBox;
class QPushButton;
class QSpinBox;
class QWidget;

namespace configs {
struct Configuration;
}
namespace procedures {
struct EveryRowReading;
struct RowsWriting;
}  // namespace procedures
namespace devices {
class Device;
struct Register;
}  // namespace devices

namespace gui {

class SessionBridge;
class ValueField;

class SettingRowsPanel : public QObject, public RowHost {
    Q_OBJECT
public:
    SettingRowsPanel(SessionBridge& session, const std::vector<devices::Register*>& regs,
                     const configs::Configuration& config, QObject* parent);

    // The frames to place in the window; the factory frame is null when the
    // configuration has no factory list.
    QGroupBox* setting_frame() const { return setting_frame_; }
    QGroupBox* factory_frame() const { return factory_frame_; }

    // Handlers.
    void on_rw_spinbox_change(int i);
    void on_2xclick_rw(int i);
    void on_click_R(int i);
    void on_click_W(int i);
    void on_click_read_all_rw();
    void on_click_write_all_rw();

    // Every row read again without a click (port opened, device restarted,
    // a tool wrote it). A row holding a change not yet written keeps it. A
    // register the device refuses to give stays white, its refusal said
    // once until forget_refusals().
    void read_every_row();
    void forget_refusals() { refusals_said_.clear(); }

    // Which rows may be written now: the device's rights (per row, in order:
    // granted, withheld, or none where the bitmap says nothing), and whether
    // writing goes at all (port open, no tool at work, a device of this kind
    // in its application). A "W" is on unless its right is withheld; a spin
    // box only once its right is known to be granted.
    void show_write_state(const std::vector<std::optional<bool>>& rights, bool writable);
    // The values shown are no longer the device's (port closed, device
    // restarted or gone): every field takes the never-read colour until
    // its next good read or write. The values stay, to be written again.
    void show_not_current();
    // Controls usable only while the port is open.
    std::vector<QWidget*> open_only_widgets() const;

    // RowHost, for the register edit dialog.
    const devices::Register& rw_register(int index) const override;
    long rw_value(int index) const override;
    void store_changed_value(int index, long value) override;

    int rows() const { return static_cast<int>(regs_.size()); }
    const std::vector<devices::Register*>& registers() const { return regs_; }
    // The row's displayed text and colour holder.
    const std::string& text(int i) const { return rows_.at(static_cast<std::size_t>(i)).text; }
    ValueField* field(int i) const { return rows_.at(static_cast<std::size_t>(i)).field; }
    QSpinBox* spin_box(int i) const { return rows_.at(static_cast<std::size_t>(i)).spin; }
    QPushButton* r_button(int i) const { return rows_.at(static_cast<std::size_t>(i)).r; }
    QPushButton* w_button(int i) const { return rows_.at(static_cast<std::size_t>(i)).w; }
    QPushButton* read_all_button() const { return read_all_; }
    QPushButton* write_all_button() const { return write_all_; }

private:
    struct Row {
        long value = -1;  // -1: never read; the link refuses to write it
        std::string text;
        ValueField* field = nullptr;
        QSpinBox* spin = nullptr;
        QPushButton* r = nullptr;
        QPushButton* w = nullptr;
    };
    void add_row(QWidget* frame, int i);
    void show_every_row(const procedures::EveryRowReading& reading);
    void show_rows_written(const std::vector<int>& writable, const std::vector<long>& values,
                           const procedures::RowsWriting& writing);
    void show_value(int i, std::uint64_t value);
    bool acceptable(int i, std::uint64_t value) const;

    SessionBridge& session_;
    const configs::Configuration& config_;
    std::vector<devices::Register*> regs_;
    std::vector<Row> rows_;
    QGroupBox* setting_frame_ = nullptr;
    QGroupBox* factory_frame_ = nullptr;
    QPushButton* read_all_ = nullptr;
    QPushButton* write_all_ = nullptr;
    std::set<std::string> refusals_said_;
};

}  // namespace gui
