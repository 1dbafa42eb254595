/*
 * Shows the device's counter areas in a grid of read-only fields, laid out as blocs of columns
 * with one row per counter, and exports the last reading as CSV. Read runs as a session job whose
 * result comes back to show_areas, which fills and colours each area's fields and keeps the areas
 * for export. fields_ is one flat vector indexed area × rows + row, filled while the constructor
 * builds each bloc, so field() and show_area rely on build_bloc having run for every bloc.
 * HeldControls covers both buttons.
 */
#include "gui/tools/nvm_widget.h"

#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "configs/json_file.h"
#include "devices/device.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/counter_areas.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace gui {

namespace {

// Widths in characters, turned into pixels by label_width and char_width.
constexpr int label_chars = 13;
constexpr int field_chars = 8;
// Entry i labels row i, and show_area fills row i from entry i of area_texts.
const std::array<const char*, NvmWidget::rows> row_labels = {"Start count", "Time count", "Flash count",
                                                             "Min temp",    "Max temp",   "CRC"};
// Picked by row index modulo 2: even rows grey, odd rows white.
const std::array<const char*, 2> row_backgrounds = {"lightgrey", "white"};

// A corrupt area, or any value outside the enum, falls through to red.
QString colour_of(procedures::AreaState state) {
    switch (state) {
        case procedures::AreaState::empty: return "grey";
        case procedures::AreaState::error: return "purple";
        case procedures::AreaState::valid: return "greenyellow";
        case procedures::AreaState::corrupt: break;
    }
    return "red";
}

// The label is made without a parent and is reparented when the grid adds it; an empty background
// leaves the default colour.
QLabel* bloc_label(const QString& text, int chars, Qt::Alignment align, const QString& background = {}) {
    auto* label = new QLabel(text);
    label->setFixedWidth(label_width(label, chars));
    label->setAlignment(align | Qt::AlignVCenter);
    if (!background.isEmpty()) set_field_colour(label, background);
    return label;
}

}  // namespace

NvmWidget::NvmWidget(QWidget* parent, SessionBridge& session, const QString& text, FileChoosers choosers)
    : QGroupBox(text, parent),
      session_(session),
      choosers_(std::move(choosers)),
      fields_(static_cast<std::size_t>(devices::nb_areas * rows), nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(build_commands());
    // Bloc b covers areas b × areas_per_bloc up to the next bloc's first area.
    for (int b = 0; b < blocs; ++b) layout->addWidget(build_bloc(b));
    new HeldControls(session_, this, {read_button_, export_button_});
}

QGroupBox* NvmWidget::build_commands() {
    auto* frame = new QGroupBox("Commands");
    auto* row = new QHBoxLayout(frame);
    read_button_ = new QPushButton("Read from device", frame);
    export_button_ = new QPushButton("Export to file", frame);
    export_button_->setToolTip("The areas of the last reading as CSV, in the columns of flashsvc areas --csv");
    // show_areas enables it once a non-empty reading is kept.
    export_button_->setEnabled(false);  // nothing read yet
    connect(read_button_, &QPushButton::clicked, this, &NvmWidget::on_click_read);
    connect(export_button_, &QPushButton::clicked, this, &NvmWidget::on_click_export);
    row->addWidget(read_button_);
    row->addWidget(export_button_);
    row->addStretch();
    return frame;
}

QGroupBox* NvmWidget::build_bloc(int bloc) {
    auto* frame = new QGroupBox;
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    // A thin gap stands for the fields' groove.
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    grid->addWidget(bloc_label("Bloc   ->", label_chars, Qt::AlignLeft), 0, 0);
    for (int col = 0; col < areas_per_bloc; ++col)
        grid->addWidget(bloc_label(QString::number(bloc * areas_per_bloc + col), field_chars, Qt::AlignHCenter), 0,
                        col + 1);
    for (int row = 0; row < rows; ++row) {
        // Each row's background is shared by its label and all its fields until a reading
        // recolours the fields.
        const QString background = row_backgrounds[static_cast<std::size_t>(row) % row_backgrounds.size()];
        grid->addWidget(bloc_label(row_labels[static_cast<std::size_t>(row)], label_chars, Qt::AlignLeft, background),
                        row + 1, 0);
        for (int col = 0; col < areas_per_bloc; ++col) {
            auto* field = new QLineEdit(frame);
            field->setFrame(false);
            field->setReadOnly(true);
            field->setAlignment(Qt::AlignCenter);
            // Exactly 8 digits wide: 33 columns must fit a 1920-pixel screen.
            field->setTextMargins(0, 0, 0, 0);
            field->setFixedWidth(char_width(field, field_chars));
            set_field_colour(field, background);
            grid->addWidget(field, row + 1, col + 1);
            // With 32 areas per bloc, bloc 1 column 3 is area 35, so its row 2 is stored at 35 × 6
            // + 2 = 212.
            fields_[static_cast<std::size_t>((bloc * areas_per_bloc + col) * rows + row)] = field;
        }
    }
    return frame;
}

// Uses at(), so an index past the end throws std::out_of_range instead of reading beyond the
// vector.
QLineEdit* NvmWidget::field(int area, int row) const { return fields_.at(static_cast<std::size_t>(area * rows + row)); }

void NvmWidget::show_area(int index, const devices::Area& area) {
    const auto texts = procedures::area_texts(area);
    // One colour, from the area's state, covers all six of its fields.
    const QString colour = colour_of(procedures::state_of(area));
    for (int row = 0; row < rows; ++row) {
        QLineEdit* f = field(index, row);
        f->setText(QString::fromStdString(texts[static_cast<std::size_t>(row)]));
        set_field_colour(f, colour);
    }
}

void NvmWidget::on_click_read() {
    session_.post<std::vector<devices::Area>>(
        this, {"Read the counter areas", session::Use::read, true},
        [](session::JobContext& ctx) {
            // A thrown reading is logged and returned as an empty vector, which show_areas treats
            // as no reading.
            try {
                // Failed requests are logged by the reading and come back as "Error" areas.
                return devices::read_areas(ctx.device());
            } catch (const std::exception& e) {
                logging::error(std::string("Counter areas not read: ") + e.what());
                return std::vector<devices::Area>{};
            }
        },
        [this](std::vector<devices::Area> areas) { show_areas(std::move(areas)); });
}

void NvmWidget::show_areas(std::vector<devices::Area> areas) {
    // An empty reading leaves the fields and areas_ of the previous reading, so export still
    // offers the last good one.
    if (!areas.empty()) {
        // At most nb_areas are shown; any extra entries are still kept in areas_.
        for (std::size_t i = 0; i < areas.size() && i < static_cast<std::size_t>(devices::nb_areas); ++i)
            show_area(static_cast<int>(i), areas[i]);
        areas_ = std::move(areas);
    }
    export_button_->setEnabled(!areas_.empty());
}

void NvmWidget::on_click_export() {
    // Also guards direct calls, since the method is public and the button state alone does not
    // stop them.
    if (areas_.empty()) return;
    const QString path =
        choosers_.save_file(this, "Export the counter areas", "CSV files (*.csv);;All files (*)", "csv", {});
    // An empty path, as from a cancelled chooser, writes nothing.
    if (path.isEmpty()) return;
    // A failed write is logged, not thrown, so the window stays as it was.
    try {
        configs::write_text_file(path.toStdString(), procedures::areas_csv(areas_));
        logging::info("Counter areas exported to " + path.toStdString());
    } catch (const std::exception& e) {
        logging::error(std::string("Export to file failed: ") + e.what());
    }
}

}  // namespace gui
