/*
 * Builds and drives the main window's read/write register rows and serves as the RowHost of the
 * register edit dialog. Each Row keeps its pending value, mirrored in its spin box, and its last
 * shown text, while the field's colour tells the row's state. Yellow means a change not yet
 * written, greenyellow or darkorange a good read or write judged by ValueRules, red a failure, and
 * white not current or refused. Every R/W button posts a job to the SessionBridge: the work lambda
 * runs against the device, and the result lambda updates the rows. show_value is where a device
 * value reaches spin box, text and field.
 */
#include "gui/main_window/setting_rows_panel.h"

#include "configs/configuration.h"
#include "devices/device.h"
#include "gui/main_window/frames.h"
#include "gui/session/session_bridge.h"
#include "gui/widgets/step_spin_box.h"
#include "gui/widgets/style.h"
#include "gui/widgets/value_field.h"
#include "logging/logging.h"
#include "procedures/setting_rows.h"
#include "procedures/supervision.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace gui {

SettingRowsPanel::SettingRowsPanel(SessionBridge& session, const std::vector<devices::Register*>& regs,
                                   const configs::Configuration& config, QObject* parent)
    : QObject(parent), session_(session), config_(config), regs_(regs), rows_(regs.size()) {
    setting_frame_ = titled_frame("Setting registers", false);
    auto* setting_grid = compact_grid(setting_frame_);
    // The factory frame exists only with a factory list, and in_factory is then false for every
    // row, so no row is added to a null frame.
    if (config.factory_reg_list) {
        factory_frame_ = titled_frame("Factory registers", false);
        compact_grid(factory_frame_);
    }
    const auto in_factory = [&](const std::string& name) {
        return config.factory_reg_list && std::find(config.factory_reg_list->begin(), config.factory_reg_list->end(),
                                                    name) != config.factory_reg_list->end();
    };
    for (int i = 0; i < rows(); ++i)
        add_row(in_factory(regs_[static_cast<std::size_t>(i)]->name) ? factory_frame_ : setting_frame_, i);

    // The "R/W All" row goes below the last register row, in the setting frame only.
    setting_grid->addWidget(new QLabel("R/W All registers"), rows(), 0, 1, 2);
    read_all_ = pixel_button("R");
    write_all_ = pixel_button("W");
    connect(read_all_, &QPushButton::clicked, this, &SettingRowsPanel::on_click_read_all_rw);
    connect(write_all_, &QPushButton::clicked, this, &SettingRowsPanel::on_click_write_all_rw);
    setting_grid->addWidget(read_all_, rows(), 3);
    setting_grid->addWidget(write_all_, rows(), 4);
}

void SettingRowsPanel::add_row(QWidget* frame, int i) {
    auto* grid = static_cast<QGridLayout*>(frame->layout());
    Row& row = rows_[static_cast<std::size_t>(i)];
    row.field = new ValueField(16);
    connect(row.field, &ValueField::double_clicked, this, [this, i] { on_2xclick_rw(i); });
    auto* spin = new StepSpinBox;
    // -1 marks a never-read row, as Row::value does. The box stays disabled until show_write_state
    // finds the row's right granted.
    spin->setRange(-1, 65535);
    spin->setValue(-1);
    spin->setAlignment(Qt::AlignRight);
    spin->setFixedWidth(char_width(spin, 6) + 24);
    spin->setStyleSheet("QSpinBox { background: white; }");
    spin->setFixedHeight(row_height(spin));
    spin->setEnabled(false);
    // A user edit updates the pending value and turns the field yellow. show_value and
    // store_changed_value block this signal so that their own setValue does not.
    connect(spin, &QSpinBox::valueChanged, this, [this, i](int v) {
        rows_[static_cast<std::size_t>(i)].value = v;
        on_rw_spinbox_change(i);
    });
    row.spin = spin;
    row.r = pixel_button("R");
    row.w = pixel_button("W");
    connect(row.r, &QPushButton::clicked, this, [this, i] { on_click_R(i); });
    connect(row.w, &QPushButton::clicked, this, [this, i] { on_click_W(i); });

    grid->addWidget(left_label(qs(regs_[static_cast<std::size_t>(i)]->label), 20), i, 0);
    grid->addWidget(row.field, i, 1);
    grid->addWidget(row.spin, i, 2);
    grid->addWidget(row.r, i, 3);
    grid->addWidget(row.w, i, 4);
}

bool SettingRowsPanel::acceptable(int i, std::uint64_t value) const {
    // The rules depend on the connected device's kind.
    return procedures::ValueRules{session_.device().kind()}.accepts(rw_register(i), value);
}

void SettingRowsPanel::show_value(int i, std::uint64_t value) {
    Row& row = rows_[static_cast<std::size_t>(i)];
    row.value = static_cast<long>(value);
    {
        const QSignalBlocker quiet(row.spin);
        row.spin->setValue(static_cast<int>(value));
    }
    // -1 only marks a row never read: once a value is known it is no choice.
    row.spin->setMinimum(0);
    // to_str gives the register's own text for the value, which is kept for logging after a write.
    row.text = rw_register(i).to_str(value);
    row.field->setText(QString::fromStdString(row.text));
}

void SettingRowsPanel::on_rw_spinbox_change(int i) { field(i)->set_colour("yellow"); }

void SettingRowsPanel::on_2xclick_rw(int i) {
    // A register without parts has nothing to compose, so no dialog opens. The dialog frees itself
    // when closed.
    if (rw_register(i).parts.empty()) return;
    new RegView(setting_frame_, *this, i);
}

void SettingRowsPanel::on_click_R(int i) {
    const devices::Register* reg = regs_.at(static_cast<std::size_t>(i));
    // The work lambda captures only the register pointer; the result lambda finds the row again
    // through i.
    session_.post<procedures::RowReading>(
        this, {"Read " + reg->name},
        [reg](session::JobContext& ctx) { return procedures::read_row(ctx.device(), *reg); },
        [this, i](const procedures::RowReading& reading) {
            // On failure the previous value and text stay; only the colour shows the failed read.
            if (!reading.outcome) {
                field(i)->set_colour("red");
                return;
            }
            show_value(i, reading.value);
            field(i)->set_colour(acceptable(i, reading.value) ? "greenyellow" : "darkorange");
        });
}

void SettingRowsPanel::on_click_W(int i) {
    const devices::Register* reg = regs_.at(static_cast<std::size_t>(i));
    // The value is taken at click time, so an edit made while the job runs changes neither what is
    // written nor what is shown afterwards.
    const long value = rw_value(i);
    session_.post<procedures::Outcome>(
        this, {"Write " + reg->name, session::Use::write},
        [reg, value](session::JobContext& ctx) { return procedures::write_row(ctx.device(), *reg, value); },
        [this, i, value](const procedures::Outcome& written) {
            if (!written) {
                field(i)->set_colour("red");
                return;
            }
            // Shows the value just sent; nothing is read back.
            show_value(i, static_cast<std::uint64_t>(value));
            field(i)->set_colour("greenyellow");
            logging::info(rw_register(i).name + " written: " + rows_[static_cast<std::size_t>(i)].text);
        });
}

void SettingRowsPanel::on_click_read_all_rw() {
    session_.post<procedures::RowsReading>(
        this, {"Read all registers"},
        [regs = regs_](session::JobContext& ctx) { return procedures::read_rows(ctx.device(), regs); },
        [this](const procedures::RowsReading& reading) {
            if (!reading.outcome) {
                for (const Row& r : rows_) r.field->set_colour("red");
                return;
            }
            for (int i = 0; i < rows(); ++i) {
                // values[i] is taken as row i's value, in the same order as regs_.
                const std::uint16_t value = reading.values[static_cast<std::size_t>(i)];
                show_value(i, value);
                field(i)->set_colour(acceptable(i, value) ? "greenyellow" : "darkorange");
            }
        });
}

void SettingRowsPanel::read_every_row() {
    session_.post<procedures::EveryRowReading>(
        this, {"Read the settings"},
        [regs = regs_](session::JobContext& ctx) { return procedures::read_every_row(ctx.device(), regs); },
        [this](const procedures::EveryRowReading& reading) { show_every_row(reading); });
}

void SettingRowsPanel::show_every_row(const procedures::EveryRowReading& reading) {
    for (int i = 0; i < rows(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        // A yellow row holds a change not yet written; its colour is checked when the result
        // arrives, so an edit made during the read is kept too.
        if (field(i)->colour() == "yellow") continue;
        if (const std::optional<std::uint16_t>& value = reading.values[n]) {
            show_value(i, *value);
            field(i)->set_colour(acceptable(i, *value) ? "greenyellow" : "darkorange");
        } else if (const std::optional<std::string>& refusal = reading.refused[n]) {
            field(i)->set_colour("white");
            // insert().second is true only the first time a name goes in, so each register's
            // refusal is logged once until forget_refusals clears the set.
            if (refusals_said_.insert(regs_[n]->name).second)
                logging::warning(regs_[n]->name + " not read: the device refuses to give it (" + *refusal + ")");
        } else {
            field(i)->set_colour("red");  // the link failed before this row
        }
    }
}

void SettingRowsPanel::on_click_write_all_rw() {
    // Rows without write right are left untouched.
    std::vector<int> writable;
    std::vector<devices::Register*> regs;
    std::vector<long> values;
    for (int i = 0; i < rows(); ++i) {
        // A disabled "W" means the right is withheld or writing is off (see show_write_state).
        // writable[n] records the row of the nth register sent.
        if (!w_button(i)->isEnabled()) continue;
        writable.push_back(i);
        regs.push_back(regs_[static_cast<std::size_t>(i)]);
        values.push_back(rw_value(i));
    }
    session_.post<procedures::RowsWriting>(
        this, {"Write all registers", session::Use::write},
        [regs, values](session::JobContext& ctx) { return procedures::write_rows(ctx.device(), regs, values); },
        [this, writable, values](const procedures::RowsWriting& writing) {
            show_rows_written(writable, values, writing);
        });
}

void SettingRowsPanel::show_rows_written(const std::vector<int>& writable, const std::vector<long>& values,
                                         const procedures::RowsWriting& writing) {
    // Only the first `written` registers went through, in order. For example, with 5 rows sent and
    // written 3, rows writable[0..2] are shown written.
    for (std::size_t n = 0; n < writing.written; ++n) {
        show_value(writable[n], static_cast<std::uint64_t>(values[n]));
        field(writable[n])->set_colour("greenyellow");
    }
    if (writing.outcome) {
        logging::info(std::to_string(writing.written) + " registers written");
        return;
    }
    // refused indexes the list of rows sent, hence writable[] to find the row.
    if (writing.refused) {
        field(writable[*writing.refused])->set_colour("red");  // a row never read: nothing was sent
        return;
    }
    // Any other failure turns every row red, whether or not it was in the batch.
    for (const Row& r : rows_) r.field->set_colour("red");
}

void SettingRowsPanel::show_write_state(const std::vector<std::optional<bool>>& rights, bool writable) {
    for (int i = 0; i < rows(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        // Rows beyond the rights vector count as unknown (nullopt).
        const std::optional<bool> granted = n < rights.size() ? rights[n] : std::nullopt;
        // Only a withheld right turns "W" off, but the spin box needs a granted one. For example,
        // nullopt while writable leaves "W" on and the spin box off.
        w_button(i)->setEnabled(writable && granted != false);
        spin_box(i)->setEnabled(writable && granted == true);
    }
    write_all_->setEnabled(writable);
}

void SettingRowsPanel::show_not_current() {
    for (const Row& r : rows_) r.field->set_colour("white");
}

std::vector<QWidget*> SettingRowsPanel::open_only_widgets() const {
    std::vector<QWidget*> widgets;
    // Only the read buttons are listed; the write buttons follow show_write_state.
    for (const Row& r : rows_) widgets.push_back(r.r);
    widgets.push_back(read_all_);
    return widgets;
}

const devices::Register& SettingRowsPanel::rw_register(int index) const {
    // at() throws on an index outside the rows rather than reading past them.
    return *regs_.at(static_cast<std::size_t>(index));
}

long SettingRowsPanel::rw_value(int index) const { return rows_.at(static_cast<std::size_t>(index)).value; }

void SettingRowsPanel::store_changed_value(int index, long value) {
    Row& row = rows_.at(static_cast<std::size_t>(index));
    row.value = value;
    {
        const QSignalBlocker quiet(row.spin);
        row.spin->setValue(static_cast<int>(value));
        // setMinimum also runs under the blocker, so neither setValue nor a clamp to the new
        // minimum reaches the valueChanged handler.
        row.spin->setMinimum(0);
    }
    // Yellow keeps the change through read_every_row until the user writes it with "W" or "R/W
    // All".
    row.field->set_colour("yellow");
}

}  // namespace gui
