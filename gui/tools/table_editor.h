// The grid editor behind the device table windows (current, energy and
// flash-time tables): one integer field per table word, read from and
// written to the device, imported from a signed JSON file and exported to
// an unsigned one. The table's transfers are procedures (driven by its
// procedures::TableShape), run as jobs of the device session; the windows
// differ only in their TableLook.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "procedures/table_shapes.h"
#include "procedures/table_transfer.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gui {

class SessionBridge;

// How one table editor looks.
struct TableLook {
    const procedures::TableShape* table;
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
    std::vector<QString> row_labels;  // one per row of the table's grid
    int first_header = 0;             // number shown above column 0
    // Background of grid row i is row_backgrounds[i % size].
    std::vector<QString> row_backgrounds;
    QString chooser_title;
};

class TableEditor : public QGroupBox {
    Q_OBJECT
public:
    TableEditor(QWidget* parent, SessionBridge& session, TableLook look, const QString& text, FileChoosers choosers);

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

Q_SIGNALS:
    // "Write to device" sent the table (whole or not).
    void device_written();

public:
    const TableLook& look() const { return look_; }
    QLineEdit* field(int position) const { return fields_.at(static_cast<std::size_t>(position)); }
    QPushButton* button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

private:
    const procedures::TableShape& table() const { return *look_.table; }
    // The table's name as a log line starts it: "Current table".
    std::string table_title() const;
    QGroupBox* build_commands();
    QGroupBox* build_grid();
    void colour_fields(int first, int count, const QString& colour);
    // Fields typed in since the last write or export get their row's colour back.
    void clear_edited_marks();
    // Each block green or red as the transfer went.
    void colour_blocks(const std::vector<bool>& blocks_ok);
    void show_read(const procedures::TableTransfer& read);
    void show_written(const procedures::TableTransfer& written);
    void export_to_chosen_file(const std::vector<std::uint16_t>& values, const std::string& proposed);

    SessionBridge& session_;
    TableLook look_;
    FileChoosers choosers_;
    std::vector<QLineEdit*> fields_;  // table order
    std::array<QPushButton*, 5> buttons_{};
};

}  // namespace gui
