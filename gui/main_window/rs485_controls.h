// The serial port panel's RS-485 direction choice: who switches the driver
// on while the program sends, and the delays around each frame when RTS
// does it. Taken when the port opens; not changeable while it is open.
#pragma once
#include "trov_modbus/rs485.h"

#include <QWidget>

class QComboBox;
class QSpinBox;

namespace gui {

class Rs485Controls : public QWidget {
    Q_OBJECT
public:
    explicit Rs485Controls(QWidget* parent = nullptr);

    trov_modbus::Rs485Settings settings() const;
    // Shows `settings` (a delay out of range is clipped to it).
    void show_settings(const trov_modbus::Rs485Settings& settings);

    QComboBox* mode_box() const { return mode_; }
    QSpinBox* delay_before_box() const { return before_; }
    QSpinBox* delay_after_box() const { return after_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The delays mean something only where RTS is switched.
    void follow_mode();

    QComboBox* mode_;
    QSpinBox* before_;
    QSpinBox* after_;
};

}  // namespace gui
