/*
 * Builds the supervision frame with one ValueField per register, except bitfield registers, whose
 * fields_ slot stays null. Because of that slot, fields_, texts_ and regs_ share row indices.
 * show_reading puts each reading's text and colour into its field, and show_not_current turns the
 * fields white.
 */
#include "gui/main_window/supervision_panel.h"

#include "devices/modbus_objects.h"
#include "gui/main_window/frames.h"
#include "gui/widgets/value_field.h"
#include "procedures/supervision.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace gui {

SupervisionPanel::SupervisionPanel(const std::vector<devices::Register*>& regs)
    : QGroupBox("Supervision registers"), regs_(regs), texts_(regs.size()) {
    auto* grid = compact_grid(this);
    for (int i = 0; i < rows(); ++i) {
        // A bitfield row gets neither a label nor a field, so its grid row stays empty.
        if (reg(i).pformat == "bitfield") {
            fields_.push_back(nullptr);
            continue;
        }
        auto* field = new ValueField(23);
        grid->addWidget(left_label(qs(reg(i).label), 18), i, 0);
        grid->addWidget(field, i, 1);
        fields_.push_back(field);
    }
    grid->addWidget(new QLabel("Read all registers"), rows(), 0);
    read_button_ = text_button("READ", 9);
    grid->addWidget(read_button_, rows(), 1, Qt::AlignLeft);
}

void SupervisionPanel::show_not_current() {
    for (ValueField* f : fields_)
        if (f) f->set_colour("white");
}

void SupervisionPanel::show_reading(const procedures::SupervisionReading& reading) {
    if (!reading.outcome) {
        for (ValueField* f : fields_)
            if (f) f->set_colour("red");
        return;
    }
    // Stops at the shorter of fields and reading, so fields past the end of a short reading keep
    // their old text and colour.
    for (std::size_t i = 0; i < fields_.size() && i < reading.registers.size(); ++i) {
        if (!fields_[i]) continue;
        const procedures::RegisterReading& r = reading.registers[i];
        texts_[i] = r.text;
        fields_[i]->setText(QString::fromStdString(r.text));
        // Unavailable comes first (lightgrey); otherwise the colour is greenyellow or darkorange
        // depending on acceptable.
        fields_[i]->set_colour(!r.available ? "lightgrey" : r.acceptable ? "greenyellow" : "darkorange");
    }
}

}  // namespace gui
