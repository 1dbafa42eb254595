/*
 * Builds a grid of line edits from a TableShape and moves table words between those fields, the
 * device and JSON files. The constructor builds a row of five command buttons above the grid, and
 * fields_ is indexed by table position (rows * col + row), so field(p) maps a register offset to
 * its cell. Reads and writes walk the table in block_size chunks from base_addr and colour each
 * block green on success or red with a report on an IoError. Writes and the save command end with
 * a LOCK even when an exception escapes.
 */
#include "gui/table_editor.h"

#include "configs/dict_auth.h"
#include "configs/file_kinds.h"
#include "configs/json_file.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "devices/device.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

namespace gui {

namespace {

// Width in digits of every grid field and column header.
constexpr int field_chars = 5;

// The label is at least `chars` digits wide and grows for longer text; an empty background keeps
// the default palette and sets no colour name.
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
    if (!ok || !std::isfinite(v)) return std::nullopt;
    // Truncation toward zero: "12.9" gives 12, "65535.9" gives 65535, "-0.5" gives 0 and passes,
    // while "-1" and "65536" are refused.
    const double whole = std::trunc(v);
    if (whole < 0 || whole > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(whole);
}

}  // namespace

// An empty `text` falls back to the shape's default_title.
TableEditor::TableEditor(QWidget* parent, devices::Device& device, TableShape shape, const QString& text,
                         FileChoosers choosers)
    : QGroupBox(text.isEmpty() ? shape.default_title : text, parent),
      device_(device),
      shape_(std::move(shape)),
      choosers_(std::move(choosers)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_commands());
    layout->addWidget(build_grid());
}

QGroupBox* TableEditor::build_commands() {
    auto* frame = new QGroupBox(shape_.commands_title);
    auto* row = new QHBoxLayout(frame);
    const std::array<void (TableEditor::*)(), 5> actions = {
        &TableEditor::on_click_read, &TableEditor::on_click_write, &TableEditor::on_click_load_file,
        &TableEditor::on_click_save_to_file, &TableEditor::on_click_save};
    // With write_needs_key set and no f_key on the device, only the read button (index 0) is
    // enabled.
    const bool keyed = !shape_.write_needs_key || device_.f_key.has_value();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* button = new QPushButton(shape_.button_texts[i], frame);
        button->setEnabled(i == 0 || keyed);
        // The actions array is in the same order as button_texts, so button i runs actions[i].
        connect(button, &QPushButton::clicked, this, actions[i]);
        row->addWidget(button);
        buttons_[i] = button;
    }
    row->addStretch();
    return frame;
}

QGroupBox* TableEditor::build_grid() {
    auto* frame = new QGroupBox(shape_.grid_title);
    auto* grid = new QGridLayout(frame);
    // A thin gap stands for the fields' groove.
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    // The corner cell is (0, 0), and column headers fill row 0. For example, first_header 1 with
    // four columns gives the headers 1 to 4.
    grid->addWidget(grid_label(shape_.corner_label, shape_.label_chars, Qt::AlignLeft,
                               shape_.corner_on_white ? "white" : ""),
                    0, 0);
    for (int col = 0; col < shape_.columns; ++col)
        grid->addWidget(grid_label(QString::number(shape_.first_header + col), field_chars, Qt::AlignHCenter,
                                   shape_.headers_on_white ? "white" : ""),
                        0, col + 1);

    // Sized up front so each cell is stored at its table position rather than in creation order.
    fields_.assign(static_cast<std::size_t>(shape_.size()), nullptr);
    for (int row = 0; row < shape_.rows(); ++row) {
        // Backgrounds cycle through the list, so with two colours rows 0, 2 and 4 share the first.
        // The list must not be empty.
        const QString& background = shape_.row_backgrounds[static_cast<std::size_t>(row) % shape_.row_backgrounds.size()];
        grid->addWidget(grid_label(shape_.row_labels[static_cast<std::size_t>(row)], shape_.label_chars,
                                   Qt::AlignLeft, background),
                        row + 1, 0);
        for (int col = 0; col < shape_.columns; ++col) {
            auto* field = new QLineEdit(frame);
            field->setFrame(false);
            field->setAlignment(Qt::AlignCenter);
            field->setFixedWidth(char_width(field, field_chars) + 8);
            set_field_colour(field, background);
            grid->addWidget(field, row + 1, col + 1);
            // With 3 rows, the cell in column 2, row 1 goes to position 7.
            fields_[static_cast<std::size_t>(shape_.position(col, row))] = field;
        }
    }
    return frame;
}

void TableEditor::colour_fields(int first, int count, const QString& colour) {
    // first + count must stay within size(), or field() throws std::out_of_range.
    for (int p = first; p < first + count; ++p) set_field_colour(field(p), colour);
}

// With stdout, one line is printed for the whole block; otherwise the same line is logged once per
// field in the block. Either way the block's fields turn red.
void TableEditor::report_failure(const QString& what, const std::string& exc, int first, int count) {
    const std::string line = what.toStdString() + ": " + exc;
    if (shape_.failures_to_stdout) {
        std::cout << line << std::endl;
    } else {
        for (int i = 0; i < count; ++i) logging::error(line);
    }
    colour_fields(first, count, "red");
}

// UNLOCK carries the device's f_key; LOCK below takes no argument.
void TableEditor::unlock_device() { device_.execute_cmd("UNLOCK", device_.f_key); }

void TableEditor::lock_device() { device_.execute_cmd("LOCK"); }

std::vector<std::uint16_t> TableEditor::field_values() const {
    std::vector<std::uint16_t> values;
    values.reserve(fields_.size());
    for (int col = 0; col < shape_.columns; ++col) {
        for (int row = 0; row < shape_.rows(); ++row) {
            const QLineEdit* f = field(shape_.position(col, row));
            const auto word = word_of(f->text());
            // The first bad field stops the whole conversion. The message names its row label and
            // column header.
            if (!word)
                throw core::ValueError("Field '" + shape_.row_labels[static_cast<std::size_t>(row)].toStdString() +
                                       "' of column " + std::to_string(shape_.first_header + col) +
                                       " does not hold a number from 0 to 65535: '" + f->text().toStdString() +
                                       "'");
            values.push_back(*word);
        }
    }
    // Built column by column, which is table order.
    return values;
}

// field_values runs first, so an invalid field throws before any member is built. ordered_json
// keeps insertion order, so the members come out in table order under the names given by
// shape_.member.
nlohmann::ordered_json TableEditor::to_json() const {
    const std::vector<std::uint16_t> values = field_values();
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (int col = 0; col < shape_.columns; ++col)
        for (int row = 0; row < shape_.rows(); ++row)
            object[shape_.member(col, row)] = values[static_cast<std::size_t>(shape_.position(col, row))];
    return object;
}

void TableEditor::on_click_read() {
    // block_size must be positive and divide size(). For example, size 24 with block 8 reads at
    // base_addr, base_addr + 8 and base_addr + 16. A failed block is reported, and the later
    // blocks are still read.
    for (int first = 0; first < shape_.size(); first += shape_.block_size) {
        try {
            const std::vector<std::uint16_t> words =
                device_.read_registers(shape_.base_addr + first, shape_.block_size);
            for (int i = 0; i < shape_.block_size; ++i) field(first + i)->setText(QString::number(words.at(i)));
            colour_fields(first, shape_.block_size, "greenyellow");
        } catch (const core::IoError& e) {
            report_failure(shape_.read_failure, e.what(), first, shape_.block_size);
        }
    }
}

void TableEditor::on_click_write() {
    // Checked in full before anything is sent.
    const std::vector<std::uint16_t> values = field_values();
    try {
        for (int first = 0; first < shape_.size(); first += shape_.block_size) {
            // The block is the slice of values at positions first .. first + block_size - 1.
            const std::vector<std::uint16_t> block(values.begin() + first,
                                                   values.begin() + first + shape_.block_size);
            try {
                // An IoError from either UNLOCK or the write only marks this block red, and the
                // loop goes on to the next block.
                unlock_device();
                device_.write_registers(shape_.base_addr + first, block);
                colour_fields(first, shape_.block_size, "greenyellow");
            } catch (const core::IoError& e) {
                report_failure(shape_.write_failure, e.what(), first, shape_.block_size);
            }
        }
    } catch (...) {
        lock_device();
        throw;
    }
    lock_device();
}

void TableEditor::on_click_load_file() {
    const QString path = choosers_.open_file(this, shape_.chooser_title, "Json files (*.json)");
    const std::string filepath = path.toStdString();
    logging::debug("Trying to load " + filepath + " as " + shape_.kind_text.toStdString() + " file");
    configs::Json object;
    try {
        // The base name must contain name_pattern before the file is read. A mismatch is reported
        // like a load error, and no field changes.
        if (configs::base_name(filepath).find(shape_.name_pattern) == std::string::npos)
            throw core::IoError("Json file name does not match expected format");
        object = configs::load_json_file(filepath);
    } catch (const core::IoError& e) {
        logging::error(std::string("Error while loading Json file: ") + e.what());
        return;
    } catch (const core::ValueError& e) {
        logging::error(std::string("Error while loading Json file: ") + e.what());
        return;
    }
    logging::debug("Json file successfully loaded");
    for (int col = 0; col < shape_.columns; ++col) {
        for (int row = 0; row < shape_.rows(); ++row) {
            QLineEdit* f = field(shape_.position(col, row));
            const auto member = object.find(shape_.member(col, row));
            // Only integer members fill a cell, with no range check until a write or export. A
            // missing or non-integer member greys the cell and keeps its old text.
            if (member != object.end() && member->is_number_integer()) {
                f->setText(QString::number(member->get<long long>()));
                set_field_colour(f, "cornflowerblue");
            } else {
                set_field_colour(f, "grey");
            }
        }
    }
}

void TableEditor::on_click_save_to_file() {
    // Built before the dialog opens, so an invalid field throws a ValueError and no dialog
    // appears. A cancelled dialog writes nothing.
    const nlohmann::ordered_json object = to_json();
    const QString path = choosers_.save_file(this, "Save to a JSON file", "JSON files (*.json);;All files (*)", "json");
    if (path.isEmpty()) return;
    try {
        configs::write_json_file(path.toStdString(), object);
    } catch (const core::IoError& e) {
        logging::error(std::string("Error while saving Json file: ") + e.what());
    }
}

void TableEditor::on_click_save() {
    try {
        // An IoError from UNLOCK or SAVE_TABLES is printed and turns the whole grid red. LOCK
        // follows in every case.
        unlock_device();
        device_.execute_cmd("SAVE_TABLES");
    } catch (const core::IoError& e) {
        std::cout << "Save tables command failed: " << e.what() << std::endl;
        colour_fields(0, shape_.size(), "red");
    } catch (...) {
        lock_device();
        throw;
    }
    lock_device();
}

}  // namespace gui
