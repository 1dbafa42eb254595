// The register edit dialog: composes a setting's value field by field. It
// only changes the main window's pending value of the row (marked "yellow");
// the write itself is done later with the row's "W" button.
#pragma once
#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;

namespace devices {
struct Register;
struct RegPart;
}  // namespace devices

namespace gui {

// What the dialog needs of the window that opened it.
class RowHost {
public:
    virtual ~RowHost() = default;
    virtual const devices::Register& rw_register(int index) const = 0;
    // The row's pending raw value (-1 before the first read).
    virtual long rw_value(int index) const = 0;
    // Stores a changed value and marks the row as not yet written.
    virtual void store_changed_value(int index, long value) = 0;
};

class RegView : public QDialog {
    Q_OBJECT
public:
    // Opens at once as a separate, non-modal window owned by `parent`.
    RegView(QWidget* parent, RowHost& host, int index);

    long compiled_value() const { return compiled_; }
    void on_ok();
    void on_cancel();

    // One editor per part, in part order: a combo box or a spin box.
    QWidget* editor(int part) const { return editors_.at(part).widget; }
    QLabel* compiled_label() const { return compiled_label_; }

    // Text of the entry a combo box shows for a number its table lacks.
    static QString unknown_entry_text(std::uint64_t value);

private:
    struct PartEditor {
        QWidget* widget = nullptr;
        QComboBox* combo = nullptr;
        QSpinBox* spin = nullptr;
    };

    PartEditor make_editor(const devices::RegPart& part, std::uint64_t part_value);
    // Sum of every part's field value at its position; none while a field is invalid.
    std::optional<long> recompose() const;
    void on_edit();

    RowHost& host_;
    int index_;
    const devices::Register& reg_;
    long compiled_;
    std::vector<PartEditor> editors_;
    QLabel* compiled_label_;
};

}  // namespace gui
