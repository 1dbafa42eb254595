// The grid editor behind the device table windows (current, energy and
// flash-time tables): one integer field per table word, read from and
// written to the device, imported from a signed JSON file and exported to
// an unsigned one. The windows differ only in their TableShape.
#pragma once
#include "gui/tool_windows.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class QLabel;
class QLineEdit;
class QPushButton;

namespace devices {
class Device;
}

namespace gui {

// Everything that tells one table editor from another.
struct TableShape {
    QString default_title;
    QString commands_title;
    // Read, write, import, export, save tables.
    std::array<QString, 5> button_texts;
    // Write, import, export and save need the driver's factory key.
    bool write_needs_key = true;

    QString grid_title;  // empty: the grid frame has no title
    QString corner_label;
    int label_chars = 13;  // width of the corner and row labels
    bool corner_on_white = false;
    bool headers_on_white = false;
    std::vector<QString> row_labels;  // grid rows: the values of one column
    int columns = 0;
    int first_header = 0;  // number shown above column 0
    // Background of grid row i is row_backgrounds[i % size].
    std::vector<QString> row_backgrounds;

    int base_addr = 0;
    // Words per request; each block gets its own UNLOCK on write.
    int block_size = 0;
    // Failure reports: false logs one error line per field of the failed
    // block, true prints one line per block on the standard output.
    bool failures_to_stdout = false;
    QString read_failure;   // followed by ": {exc}"
    QString write_failure;  // followed by ": {exc}"

    QString chooser_title;
    std::string name_pattern;  // the file kind's base-name pattern
    QString kind_text;         // "current table", for the log lines
    // File member of the word in grid column `col`, row `row`.
    std::function<std::string(int col, int row)> member;

    int rows() const { return static_cast<int>(row_labels.size()); }
    int size() const { return rows() * columns; }
    // Table position (register offset, file order) of a grid cell.
    int position(int col, int row) const { return rows() * col + row; }
};

class TableEditor : public QGroupBox {
    Q_OBJECT
public:
    TableEditor(QWidget* parent, devices::Device& device, TableShape shape, const QString& text,
                FileChoosers choosers);

    void on_click_read();
    void on_click_write();
    void on_click_load_file();
    void on_click_save_to_file();
    void on_click_save();

    // Field values in table order. A field that does not hold a number in
    // 0..65535 is a core::ValueError naming the field.
    std::vector<std::uint16_t> field_values() const;
    // The fields as an unsigned table file, members in table order.
    nlohmann::ordered_json to_json() const;

    const TableShape& shape() const { return shape_; }
    QLineEdit* field(int position) const { return fields_.at(static_cast<std::size_t>(position)); }
    QPushButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

private:
    QGroupBox* build_commands();
    QGroupBox* build_grid();
    void colour_fields(int first, int count, const QString& colour);
    void report_failure(const QString& what, const std::string& exc, int first, int count);
    // LOCK after an UNLOCK was tried, whatever happened since: the device
    // must never be left open.
    void lock_device();
    void unlock_device();

    devices::Device& device_;
    TableShape shape_;
    FileChoosers choosers_;
    std::vector<QLineEdit*> fields_;  // table order
    std::array<QPushButton*, 5> buttons_{};
};

}  // namespace gui
