/*
 * Builds a table editor from two frames: a row of five command buttons, and a grid of line edits
 * with one per table word, stored in table order through the shape's position(col, row). Read,
 * write and save-tables run as session jobs. Their results return to show_read, show_written or
 * the save callback, which colour the fields. Import and export work on files directly, but export
 * first posts a job to get a proposed file name. Field colours carry state: yellow marks a field
 * typed into since a transfer, import or export last coloured it; green and red show how each
 * block transferred; blue and grey show what an import found.
 */
#include "gui/tools/table_editor.h"

#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "core/errors.h"
#include "devices/device.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/file_names.h"
#include "procedures/table_transfer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace gui {

namespace {

// Width of each grid field and column header, in characters.
constexpr int field_chars = 5;

// An empty vector counts as all good, since all_of over no elements is true.
bool all_blocks(const std::vector<bool>& blocks_ok) {
    return std::all_of(blocks_ok.begin(), blocks_ok.end(), [](bool ok) { return ok; });
}

// An empty background keeps the label's default colour.
QLabel* grid_label(const QString& text, int chars, Qt::Alignment align, const QString& background) {
    auto* label = new QLabel(text);
    label->setFixedWidth(label_width(label, chars));
    label->setAlignment(align | Qt::AlignVCenter);
    if (!background.isEmpty()) set_field_colour(label, background);
    return label;
}

// The entry's text as a table word: a decimal number is cut to its integer part.
std::optional<std::uint16_t> word_of(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Non-finite results are rejected here, which keeps the comparison and cast below well
    // defined.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double whole = std::trunc(v);
    // Truncation comes before the range test. "65535.9" becomes 65535 and is accepted. "-0.5"
    // becomes -0.0, which compares equal to 0 and is accepted as 0. "65536" is rejected.
    if (whole < 0 || whole > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(whole);
}

}  // namespace

TableEditor::TableEditor(QWidget* parent, SessionBridge& session, TableLook look, const QString& text,
                         FileChoosers choosers)
    : QGroupBox(text.isEmpty() ? look.default_title : text, parent),
      session_(session),
      look_(std::move(look)),
      choosers_(std::move(choosers)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_commands());
    layout->addWidget(build_grid());
    // Must follow build_commands, which fills buttons_; before it, HeldControls would get five
    // null pointers.
    new HeldControls(session_, this, {buttons_.begin(), buttons_.end()});
}

QGroupBox* TableEditor::build_commands() {
    auto* frame = new QGroupBox(look_.commands_title);
    auto* row = new QHBoxLayout(frame);
    // The order matches button_texts and buttons_. Index 0 is read, the only button enabled
    // without the factory key.
    const std::array<void (TableEditor::*)(), 5> actions = {
        &TableEditor::on_click_read, &TableEditor::on_click_write, &TableEditor::on_click_load_file,
        &TableEditor::on_click_save_to_file, &TableEditor::on_click_save};
    // With write_needs_key false every button is enabled; otherwise all but read need the device
    // to have an f_key.
    const bool keyed = !look_.write_needs_key || session_.device().f_key.has_value();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* button = new QPushButton(look_.button_texts[i], frame);
        button->setEnabled(i == 0 || keyed);
        connect(button, &QPushButton::clicked, this, actions[i]);
        row->addWidget(button);
        buttons_[i] = button;
    }
    row->addStretch();
    return frame;
}

QGroupBox* TableEditor::build_grid() {
    auto* frame = new QGroupBox(look_.grid_title);
    auto* grid = new QGridLayout(frame);
    // A thin gap stands for the fields' groove.
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    grid->addWidget(
        grid_label(look_.corner_label, look_.label_chars, Qt::AlignLeft, look_.corner_on_white ? "white" : ""), 0, 0);
    // Header numbers count up from first_header: with first_header 1, the columns read 1, 2, 3 and
    // so on.
    for (int col = 0; col < table().columns; ++col)
        grid->addWidget(grid_label(QString::number(look_.first_header + col), field_chars, Qt::AlignHCenter,
                                   look_.headers_on_white ? "white" : ""),
                        0, col + 1);

    // Sized to the whole table first, so each field can be stored at its position(col, row). The
    // loops walk row by row, while the vector is in table order.
    fields_.assign(static_cast<std::size_t>(table().size()), nullptr);
    for (int row = 0; row < table().rows; ++row) {
        // row_labels needs one entry per row, and row_backgrounds must not be empty since its size
        // is a modulus. With two colours, rows 0, 2 and 4 take the first and rows 1 and 3 the
        // second.
        const QString& background = look_.row_backgrounds[static_cast<std::size_t>(row) % look_.row_backgrounds.size()];
        grid->addWidget(
            grid_label(look_.row_labels[static_cast<std::size_t>(row)], look_.label_chars, Qt::AlignLeft, background),
            row + 1, 0);
        for (int col = 0; col < table().columns; ++col) {
            auto* field = new QLineEdit(frame);
            field->setFrame(false);
            field->setAlignment(Qt::AlignCenter);
            field->setFixedWidth(char_width(field, field_chars) + 8);
            set_field_colour(field, background);
            // Typed values are marked until they reach the device or a file.
            connect(field, &QLineEdit::textEdited, this, [field] { set_field_colour(field, "yellow"); });
            grid->addWidget(field, row + 1, col + 1);
            fields_[static_cast<std::size_t>(table().position(col, row))] = field;
        }
    }
    return frame;
}

void TableEditor::colour_fields(int first, int count, const QString& colour) {
    // Positions are in table order, so the coloured fields are the run first to first+count-1.
    for (int p = first; p < first + count; ++p) set_field_colour(field(p), colour);
}

void TableEditor::clear_edited_marks() {
    for (int row = 0; row < table().rows; ++row) {
        const QString& background = look_.row_backgrounds[static_cast<std::size_t>(row) % look_.row_backgrounds.size()];
        for (int col = 0; col < table().columns; ++col) {
            QLineEdit* f = field(table().position(col, row));
            // Only yellow fields are reset; green, red, blue and grey marks stay.
            if (field_colour(f) == "yellow") set_field_colour(f, background);
        }
    }
}

void TableEditor::colour_blocks(const std::vector<bool>& blocks_ok) {
    // Block b covers positions b*block_size to (b+1)*block_size-1. With a block_size of 16, block
    // 2 is positions 32 to 47.
    for (std::size_t b = 0; b < blocks_ok.size(); ++b)
        colour_fields(static_cast<int>(b) * table().block_size, table().block_size,
                      blocks_ok[b] ? "greenyellow" : "red");
}

std::vector<std::uint16_t> TableEditor::field_values() const {
    std::vector<std::uint16_t> values(fields_.size());
    // Walked column by column, so the field reported is the topmost bad one in the leftmost column
    // that has one.
    for (int col = 0; col < table().columns; ++col) {
        for (int row = 0; row < table().rows; ++row) {
            const int p = table().position(col, row);
            const auto word = word_of(field(p)->text());
            // One bad field aborts the whole call, so callers never get a partial table.
            if (!word)
                throw core::ValueError("Field '" + look_.row_labels[static_cast<std::size_t>(row)].toStdString() +
                                       "' of column " + std::to_string(look_.first_header + col) +
                                       " does not hold a number from 0 to 65535: '" + field(p)->text().toStdString() +
                                       "'");
            values[static_cast<std::size_t>(p)] = *word;
        }
    }
    return values;
}

// Throws as field_values does when any field is not a valid word.
nlohmann::ordered_json TableEditor::to_json() const { return procedures::table_json(table(), field_values()); }

std::string TableEditor::table_title() const {
    std::string title = table().name;
    // Only the first character is raised: "current table" gives "Current table", and an empty name
    // stays empty.
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

void TableEditor::on_click_read() {
    // Shown as this kind's table: the gate checks the device first.
    session_.post<procedures::TableTransfer>(
        this, {"Read " + table().name, session::Use::checked_read, true},
        [shape = look_.table](session::JobContext& ctx) { return procedures::read_table(ctx.device(), *shape); },
        [this](const procedures::TableTransfer& read) { show_read(read); });
}

void TableEditor::show_read(const procedures::TableTransfer& read) {
    for (std::size_t b = 0; b < read.blocks_ok.size(); ++b) {
        // A failed block keeps its old text and only turns red, so its stale values stay visible
        // but marked.
        if (!read.blocks_ok[b]) continue;
        const int first = static_cast<int>(b) * table().block_size;
        for (int p = first; p < first + table().block_size; ++p)
            field(p)->setText(QString::number(read.values[static_cast<std::size_t>(p)]));
    }
    colour_blocks(read.blocks_ok);
}

void TableEditor::on_click_write() {
    // Checked in full before anything is sent.
    const std::vector<std::uint16_t> values = field_values();
    session_.post<procedures::TableTransfer>(
        this, {"Write " + table().name, session::Use::write, true},
        [shape = look_.table, values](session::JobContext& ctx) {
            return procedures::write_table(ctx.device(), *shape, values);
        },
        [this](const procedures::TableTransfer& written) { show_written(written); });
}

void TableEditor::show_written(const procedures::TableTransfer& written) {
    // The colours and the signal come even when some blocks failed. The log line comes only when
    // the outcome succeeded and every block was accepted.
    colour_blocks(written.blocks_ok);
    Q_EMIT device_written();
    if (written.outcome && all_blocks(written.blocks_ok)) logging::info(table_title() + " written to the device");
    // Called after the colouring and the signal, so if it throws, the grid already shows which
    // blocks went through.
    written.outcome.rethrow_unreported();
}

void TableEditor::on_click_load_file() {
    const QString path = choosers_.open_file(this, look_.chooser_title, "Json files (*.json)");
    const procedures::TableImport imported =
        procedures::import_table(path.toStdString(), table(), session_.device().kind());
    // A failed import leaves every field as it was.
    if (!imported.outcome) return;
    for (int p = 0; p < table().size(); ++p) {
        const std::optional<long long>& value = imported.values[static_cast<std::size_t>(p)];
        if (value) field(p)->setText(QString::number(*value));
        // Words present in the file turn blue; a missing word keeps its old text and turns grey.
        set_field_colour(field(p), value ? "cornflowerblue" : "grey");
    }
    logging::info(table_title() + " imported from " + path.toStdString());
}

void TableEditor::on_click_save_to_file() {
    // Read before the job is posted, so a bad field throws here and no name is asked for. This
    // copy is what gets exported, whatever is typed while the name is fetched.
    const std::vector<std::uint16_t> values = field_values();
    // The name proposed carries the device's serial number: a read first,
    // then the dialog, outside any job.
    session_.post<std::string>(
        this, {"Name the table file"},
        [kind = table().file_kind](session::JobContext& ctx) {
            return procedures::suggested_file_name(ctx.device(), kind);
        },
        [this, values](const std::string& proposed) { export_to_chosen_file(values, proposed); });
}

void TableEditor::export_to_chosen_file(const std::vector<std::uint16_t>& values, const std::string& proposed) {
    const QString path = choosers_.save_file(this, "Save to a JSON file", "JSON files (*.json);;All files (*)", "json",
                                             QString::fromStdString(proposed));
    // An empty path ends here, with nothing written and the yellow marks kept.
    if (path.isEmpty()) return;
    // A failed export also keeps the yellow marks, so they still show what is unsaved.
    if (!procedures::export_table(path.toStdString(), table(), values)) return;
    clear_edited_marks();
    logging::info(table_title() + " exported to " + path.toStdString());
}

void TableEditor::on_click_save() {
    session_.post<procedures::Outcome>(
        this, {"Save tables", session::Use::write, true},
        [](session::JobContext& ctx) { return procedures::save_tables(ctx.device()); },
        [this](const procedures::Outcome& saved) {
            // On failure every field of this table turns red; on success the colours are left as
            // they are.
            if (!saved) colour_fields(0, table().size(), "red");
            else logging::info("Tables saved in the device");
            saved.rethrow_unreported();
        });
}

}  // namespace gui
