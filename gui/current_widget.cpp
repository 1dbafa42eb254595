/*
 * Builds the layout of the current table once and gives it to TableEditor, which does all the
 * editing, device and file work. current_table_shape makes the shape on its first call and returns
 * that same object each time after. Each cell's file member is its row's prefix followed by the
 * column number.
 */
#include "gui/current_widget.h"

namespace gui {

namespace {

// Grid rows, each with the prefix of its file members.
struct CurrentRow {
    const char* label;
    const char* member_prefix;
};
constexpr CurrentRow current_rows[] = {
    {"Current (mA)", "CURRENT_"},
    {"Max Frequency (Hz)", "MAX_FREQUENCY_"},
    {"Max ftime (µs)", "MAX_FTIME_"},
};

TableShape make_current_shape() {
    TableShape s;
    s.default_title = "Current management";
    s.commands_title = "Commands";
    s.button_texts = {"Read from device", "Write to device", "Load from file", "Save to file", "Save tables"};
    s.write_needs_key = false;
    s.corner_label = "Current Setting ->";
    s.label_chars = 17;
    // Labels follow the order of current_rows, so the row index that the member lambda gets names
    // the same row as its label.
    for (const CurrentRow& r : current_rows) s.row_labels.push_back(QString::fromUtf8(r.label));
    s.columns = 12;
    s.first_header = 1;
    s.row_backgrounds = {"lightgrey", "white"};
    s.base_addr = 1024;
    s.block_size = 36;
    s.read_failure = "Modbus read registers failed";
    s.write_failure = "Modbus write registers failed";
    s.chooser_title = "Load an current table file";
    s.name_pattern = "CT - ";
    s.kind_text = "current table";
    // Row must be 0 to 2 to stay inside current_rows; for example col 3, row 1 gives
    // "MAX_FREQUENCY_3".
    s.member = [](int col, int row) { return current_rows[row].member_prefix + std::to_string(col); };
    return s;
}

}  // namespace

const TableShape& current_table_shape() {
    // A function-local static is built on first use only, and C++ makes that first build
    // thread-safe.
    static const TableShape shape = make_current_shape();
    return shape;
}

CurrentWidget::CurrentWidget(QWidget* parent, devices::Device& device, const QString& text, FileChoosers choosers)
    : TableEditor(parent, device, current_table_shape(), text, std::move(choosers)) {}

}  // namespace gui
