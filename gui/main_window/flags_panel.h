// The main window's "Flag registers" frame: one titled box of LEDs per flag
// register, placed in the columns of the configuration's flag groups.
#pragma once
#include <QGroupBox>

#include <vector>

namespace configs {
struct Configuration;
}
namespace devices {
struct Register;
}
namespace procedures {
struct SupervisionReading;
}

namespace gui {

class LedWidget;

class FlagsPanel : public QGroupBox {
    Q_OBJECT
public:
    // `regs` are the supervision registers; those shown as flags get LEDs.
    // A flag register without a group is a core::KeyError.
    FlagsPanel(const std::vector<devices::Register*>& regs, const configs::Configuration& config);

    // Each LED in its flag's colour, lit by the flag's state. A failed
    // reading changes nothing.
    void show_reading(const procedures::SupervisionReading& reading);
    // Every LED dark until the next good reading: the flags are no longer
    // the device's.
    void show_not_current();

    // The LEDs of supervision register `row`, in bit order (empty for value registers).
    const std::vector<LedWidget*>& leds(int row) const { return leds_.at(static_cast<std::size_t>(row)); }
    // The labels of those LEDs, in the same order.
    std::vector<std::string> labels(int row) const;

private:
    std::vector<devices::Register*> regs_;
    // Per register, the indices into its bitfield of the flags shown; the
    // register itself keeps every flag of its map.
    std::vector<std::vector<std::size_t>> shown_;
    std::vector<std::vector<LedWidget*>> leds_;
};

}  // namespace gui
