// What the main window's controls do: refresh, reads and writes of the
// setting rows, access rights, commands, locking.
#include "gui/view.h"

#include "configs/configuration.h"
#include "configs/factory.h"
#include "core/errors.h"
#include "devices/access_map.h"
#include "devices/device.h"
#include "gui/led_widget.h"
#include "gui/reg_view.h"
#include "procedures/value_rules.h"
#include "gui/value_field.h"
#include "logging/logging.h"
#include "trov_modbus/modbus.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace gui {

namespace {

const char* value_colour(bool acceptable) { return acceptable ? "greenyellow" : "darkorange"; }

}  // namespace

bool View::autorefresh() const { return autorefresh_var->isChecked(); }

// With no force-unlock box built, unlock is always off.
bool View::force_unlock() const { return force_unlock_var && force_unlock_var->isChecked(); }

void View::one_sec_tick() {
    // The next tick is due even when this refresh ends in an unhandled error.
    struct Reschedule {
        View* v;
        // Runs whether refresh returns or throws, so the timer is restarted either way. The next
        // tick comes one period after this refresh ends.
        ~Reschedule() { v->tick_->start(v->tick_period_ms_); }
    } reschedule{this};
    refresh();
}

void View::set_tick_period(int ms) {
    tick_period_ms_ = ms;
    // An idle timer is left idle; the new period applies at its next start.
    if (tick_->isActive()) tick_->start(ms);
}

void View::refresh() {
    // Also skipped while a tool window holds lock_ui(true).
    if (!autorefresh() || !link.is_open() || inhibit_refresh) return;
    read_all_ro();
    // read_all_ro runs first because it updates bootloader and factory_access from STATUS, and
    // both this test and read_access use them.
    if (!bootloader) read_access();
}

bool View::check_value(const devices::Register& reg, std::uint64_t value) const {
    return procedures::check_value(reg.name, value, config.DEVICE, config.SW_REV);
}

std::vector<std::uint16_t> View::read_block(long first, long count) {
    return device.read_registers(first, count);
}

void View::read_all_ro() {
    if (ro_list.empty()) return;
    // One read covers the span of all supervision registers, multi-word ones included. Registers
    // at 10 (2 words) and 14 (1 word) give lo 10 and end 15, so 5 words are read and the one at 14
    // starts at block[4].
    long lo = ro_list.front()->address, end = lo;
    for (const devices::Register* r : ro_list) {
        lo = std::min<long>(lo, r->address);
        end = std::max<long>(end, r->address + r->word_count());
    }
    std::vector<std::uint16_t> block;
    try {
        block = read_block(lo, end - lo);
    } catch (const core::IoError& exc) {
        // Flag rows have a null field, hence the check; their LEDs keep their last state.
        for (ValueField* f : ro_field)
            if (f) f->set_colour("red");
        logging::error(std::string("Modbus read registers failed: ") + exc.what());
        return;
    }
    for (std::size_t i = 0; i < ro_list.size(); ++i) {
        devices::Register& reg = *ro_list[i];
        const auto first = block.begin() + (reg.address - lo);
        const std::uint64_t value = reg.assemble({first, first + reg.word_count()});
        // Flag registers light one LED per defined bit and have no text field.
        if (reg.pformat == "bitfield") {
            for (std::size_t b = 0; b < reg.bitfield.size(); ++b) {
                const devices::Bit& bit = reg.bitfield[b];
                const bool state = (value >> bit.position) & 1;
                ro_led[i][b]->set_state(LedWidget::from_flag_colour(bit.color), state);
                // These two STATUS bits feed the factory_access and bootloader flags used by
                // refresh and read_access.
                if (reg.name == "STATUS" && bit.label == "Factory access") factory_access = state;
                if (reg.name == "STATUS" && bit.label == "Bootloader") bootloader = state;
            }
            continue;
        }
        ro_ctrl_str[i] = reg.to_str(value);
        ro_field[i]->setText(QString::fromStdString(ro_ctrl_str[i]));
        ro_field[i]->set_colour(value_colour(check_value(reg, value)));
    }
}

void View::set_write_controls_enabled(bool enabled) {
    for (QSpinBox* s : rw_spinboxes) s->setEnabled(enabled);
    for (QPushButton* w : rw_w_buttons) w->setEnabled(enabled);
    for (QPushButton* c : cmd_buttons) c->setEnabled(enabled);
}

void View::read_access() {
    // Factory access or a forced unlock enables every write control without reading the rights
    // block.
    if (factory_access || force_unlock()) {
        set_write_controls_enabled(true);
        return;
    }
    std::vector<std::uint16_t> words;
    try {
        // After a failed read every control keeps the state it had.
        words = read_block(device.access_base_addr, device.access_size);
    } catch (const core::IoError& exc) {
        logging::error(std::string("Modbus read registers failed: ") + exc.what());
        return;
    }
    const devices::AccessMap rights(device);
    for (std::size_t i = 0; i < rw_list.size(); ++i) {
        const std::optional<int> bit = rights.register_bit(rw_list[i]->address);
        if (!bit) continue;  // no right bit: leave the row as it is
        // Only rows with a right bit follow the device; their spin box and W button move together.
        const bool granted = devices::granted(words, *bit);
        rw_spinboxes[i]->setEnabled(granted);
        rw_w_buttons[i]->setEnabled(granted);
    }
    for (std::size_t b = 0; b < cmd_buttons.size(); ++b) {
        const devices::Cmd* cmd = nullptr;
        for (const devices::Cmd& c : device.cmd_list)
            if (c.name == cmd_list[b]) cmd = &c;  // the last of that name decides
        const std::optional<int> bit = cmd ? rights.command_bit(*cmd) : std::nullopt;
        if (!bit) continue;  // a command without a right bit keeps its state
        cmd_buttons[b]->setEnabled(devices::granted(words, *bit));
    }
}

void View::show_rw_value(int i, std::uint64_t value) {
    rw_ctrl_value[i] = static_cast<long>(value);
    {
        // Signals are blocked, so setting the spin box from code emits no valueChanged for
        // connected slots to treat as an edit.
        const QSignalBlocker quiet(rw_spinboxes[i]);
        rw_spinboxes[i]->setValue(static_cast<int>(value));
    }
    rw_ctrl_str[i] = rw_list[i]->to_str(value);
    rw_fields[i]->setText(QString::fromStdString(rw_ctrl_str[i]));
}

void View::on_click_R(int i) {
    std::uint16_t value = 0;
    try {
        // Reads just this register at the device's Modbus address, not through read_block.
        value = rw_list[i]->read(device.modbus_addr());
    } catch (const core::IoError& exc) {
        rw_fields[i]->set_colour("red");
        logging::error(std::string("Modbus read registers fail: ") + exc.what());
        return;
    }
    show_rw_value(i, value);
    rw_fields[i]->set_colour(value_colour(check_value(*rw_list[i], value)));
}

void View::on_click_W(int i) {
    const long value = rw_ctrl_value[i];
    const auto failed = [&](const std::exception& exc) {
        rw_fields[i]->set_colour("red");
        logging::error(std::string("Modbus write registers fail: ") + exc.what());
    };
    try {
        // Through the link's own checks: a row never read (-1) is refused, not wrapped.
        device.write_register(rw_list[i]->address, value);
    } catch (const core::IoError& exc) {
        return failed(exc);
    } catch (const core::ValueError& exc) {
        return failed(exc);
    }
    // There is no read-back: the field shows the value sent, marked green.
    show_rw_value(i, static_cast<std::uint64_t>(value));
    rw_fields[i]->set_colour("greenyellow");
}

void View::on_click_read_all_rw() {
    if (rw_list.empty()) return;
    // Reads from the lowest to the highest setting address, one word per register. Addresses 100
    // and 103 give a 4-word read, and 103 takes block[3].
    long lo = rw_list.front()->address, hi = lo;
    for (const devices::Register* r : rw_list) {
        lo = std::min<long>(lo, r->address);
        hi = std::max<long>(hi, r->address);
    }
    std::vector<std::uint16_t> block;
    try {
        block = read_block(lo, hi - lo + 1);
    } catch (const core::IoError& exc) {
        for (ValueField* f : rw_fields) f->set_colour("red");
        logging::error(std::string("Modbus read registers failed: ") + exc.what());
        return;
    }
    for (std::size_t i = 0; i < rw_list.size(); ++i) {
        const std::uint16_t value = block[rw_list[i]->address - lo];
        show_rw_value(static_cast<int>(i), value);
        rw_fields[i]->set_colour(value_colour(check_value(*rw_list[i], value)));
    }
}

void View::on_click_write_all_rw() {
    // Only rows whose W button is enabled are written, that is, those the access rights or an
    // unlock allow.
    std::vector<int> rows;
    for (int i = 0; i < static_cast<int>(rw_list.size()); ++i)
        if (rw_w_buttons[i]->isEnabled()) rows.push_back(i);
    // Refuse the whole set before sending anything rather than stop half-way
    // at a row that was never read.
    for (int i : rows) {
        // A value outside 0..65535, such as -1 for a row never read, stops the whole set before
        // anything is sent.
        if (rw_ctrl_value[i] < 0 || rw_ctrl_value[i] > 65535) {
            rw_fields[i]->set_colour("red");
            logging::error("Modbus write registers failed: " + rw_list[i]->name + " has no value to write (" +
                           std::to_string(rw_ctrl_value[i]) + "); read it first");
            return;
        }
    }
    for (int i : rows) {
        try {
            device.write_register(rw_list[i]->address, rw_ctrl_value[i]);
        } catch (const core::IoError& exc) {
            // An I/O error stops the run. Rows already written stay green, then every field turns
            // red.
            for (ValueField* f : rw_fields) f->set_colour("red");
            logging::error(std::string("Modbus write registers failed: ") + exc.what());
            return;
        }
        show_rw_value(i, static_cast<std::uint64_t>(rw_ctrl_value[i]));
        rw_fields[i]->set_colour("greenyellow");
    }
}

// Yellow marks a value edited but not yet written.
void View::on_rw_spinbox_change(int i) { rw_fields[i]->set_colour("yellow"); }

void View::on_2xclick_rw(int i) {
    // Only registers split into parts open the edit dialog. The dialog reads and stores values
    // through rw_register, rw_value and store_changed_value.
    if (rw_list[i]->parts.empty()) return;
    new RegView(this, *this, i);
}

const devices::Register& View::rw_register(int index) const { return *rw_list.at(index); }

long View::rw_value(int index) const { return rw_ctrl_value.at(index); }

void View::store_changed_value(int index, long value) {
    // Stored but not sent; the yellow field waits for W or Write all.
    rw_ctrl_value[index] = value;
    {
        const QSignalBlocker quiet(rw_spinboxes[index]);
        rw_spinboxes[index]->setValue(static_cast<int>(value));
    }
    rw_fields[index]->set_colour("yellow");
}

void View::on_click_cmd(const std::string& name) {
    try {
        // Every command is sent with the factory key. Only I/O errors are caught here.
        device.execute_cmd(name, configs::FACTORY_KEY);
    } catch (const core::IoError& exc) {
        logging::error(name + " command: Failed: " + exc.what());
        return;
    }
    logging::info(name + " command: Acknoleged");
}

void View::on_click_force_unlock() {
    // Unchecking changes nothing now; the next access read applies the device's rights again.
    if (!force_unlock()) return;  // the next access read applies the device's rights again
    set_write_controls_enabled(true);
    for (QPushButton* b : hacks_buttons) b->setEnabled(true);
    for (QPushButton* b : menu_widgets) b->setEnabled(true);
}

void View::set_open_only_enabled(bool enabled) {
    for (QWidget* w : disable_on_closed_com_widget_list) w->setEnabled(enabled);
}

void View::lock_ui(bool state) {
    // true stops the periodic refresh and disables the port-dependent controls; false allows both
    // again.
    inhibit_refresh = state;
    set_open_only_enabled(!state);
}

void View::on_open_com() { set_open_only_enabled(true); }

void View::on_close_com() { set_open_only_enabled(false); }

}  // namespace gui
