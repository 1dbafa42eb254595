// The main window's "Supervision registers" frame: one value field per
// supervision register (flag registers show as LEDs in the flags panel) and
// the READ button.
#pragma once
#include <QGroupBox>

#include <string>
#include <vector>

class QPushButton;

namespace devices {
struct Register;
}
namespace procedures {
struct SupervisionReading;
}

namespace gui {

class ValueField;

class SupervisionPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit SupervisionPanel(const std::vector<devices::Register*>& regs);

    // Texts and colours of a reading; after a failed one every field turns "red".
    void show_reading(const procedures::SupervisionReading& reading);
    // The values shown are no longer the device's: the never-read colour
    // until the next good reading.
    void show_not_current();

    int rows() const { return static_cast<int>(regs_.size()); }
    const devices::Register& reg(int row) const { return *regs_.at(static_cast<std::size_t>(row)); }
    // Null for flag registers.
    ValueField* field(int row) const { return fields_.at(static_cast<std::size_t>(row)); }
    const std::string& text(int row) const { return texts_.at(static_cast<std::size_t>(row)); }
    QPushButton* read_button() const { return read_button_; }

private:
    std::vector<devices::Register*> regs_;
    std::vector<ValueField*> fields_;
    std::vector<std::string> texts_;
    QPushButton* read_button_ = nullptr;
};

}  // namespace gui
