/*
 * Builds one LED box per bitfield register, placed by its flags group into columns ordered by
 * column number, and shows supervision readings on those LEDs. shown_ and leds_ hold one entry per
 * register, empty for value registers, so index i names the same register in regs_, shown_, leds_
 * and the reading.
 */
#include "gui/main_window/flags_panel.h"

#include "configs/configuration.h"
#include "configs/selection.h"
#include "core/errors.h"
#include "devices/modbus_objects.h"
#include "gui/main_window/frames.h"
#include "gui/widgets/led_widget.h"
#include "procedures/register_lists.h"
#include "procedures/supervision.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <map>

namespace gui {

FlagsPanel::FlagsPanel(const std::vector<devices::Register*>& regs, const configs::Configuration& config)
    : QGroupBox("Flag registers"), regs_(regs), shown_(regs.size()), leds_(regs.size()) {
    setAlignment(Qt::AlignHCenter);
    auto* columns_row = new QHBoxLayout(this);
    std::map<int, QGridLayout*> columns;
    // The first pass collects distinct column numbers. emplace ignores repeats and the ordered map
    // lays them out left to right, e.g. groups in columns 2, 0, 2 give two columns, 0 then 2.
    for (const devices::Register* reg : regs_) {
        if (reg->pformat != "bitfield") continue;
        const configs::item* group = configs::flags_group(config, reg->name);
        if (!group) throw core::KeyError("No flags group for register " + reg->name);
        columns.emplace(group->column, nullptr);
    }
    for (auto& [number, grid] : columns) {
        auto* column = new QWidget;
        grid = new QGridLayout(column);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setAlignment(Qt::AlignTop);
        columns_row->addWidget(column, 0, Qt::AlignTop);
    }
    for (std::size_t i = 0; i < regs_.size(); ++i) {
        const devices::Register& reg = *regs_[i];
        if (reg.pformat != "bitfield") continue;
        const configs::item* group = configs::flags_group(config, reg.name);
        auto* box = titled_frame(qs(reg.label), false);
        auto* lines = compact_grid(box);
        lines->setVerticalSpacing(1);
        // Only the selected bits get LEDs; shown_[i][k] is the bitfield index behind the k-th LED
        // of register i.
        shown_[i] = procedures::shown_flags(reg, config);
        for (const std::size_t b : shown_[i]) {
            auto* led = new LedWidget(10);
            // Each LED row is appended below the ones already in the box.
            const int line = lines->rowCount();
            lines->addWidget(led, line, 0);
            lines->addWidget(left_label(qs(reg.bitfield[b].label), 16), line, 1);
            leds_[i].push_back(led);
        }
        // Inside its column the box goes to the group's row.
        columns[group->column]->addWidget(box, group->row, 0, Qt::AlignTop);
    }
}

std::vector<std::string> FlagsPanel::labels(int row) const {
    const std::size_t r = static_cast<std::size_t>(row);
    std::vector<std::string> out;
    // at() throws std::out_of_range for a row past the registers; a value register gives an empty
    // list.
    for (const std::size_t b : shown_.at(r)) out.push_back(regs_.at(r)->bitfield.at(b).label);
    return out;
}

void FlagsPanel::show_not_current() {
    for (const auto& row : leds_)
        for (LedWidget* led : row) led->set_on(false);
}

void FlagsPanel::show_reading(const procedures::SupervisionReading& reading) {
    if (!reading.outcome) return;
    for (std::size_t i = 0; i < regs_.size() && i < reading.registers.size(); ++i) {
        const std::vector<bool>& flags = reading.registers[i].flags;
        for (std::size_t led = 0; led < leds_[i].size(); ++led) {
            const std::size_t b = shown_[i][led];
            // A bit beyond the flags read leaves its LED unchanged.
            if (b < flags.size())
                leds_[i][led]->set_state(LedWidget::from_flag_colour(regs_[i]->bitfield[b].color), flags[b]);
        }
    }
}

}  // namespace gui
