/*
 * Builds the RS-485 part of the port panel: a combo box with the three direction modes and two
 * spin boxes for the delays before and after each frame. settings() reads the mode back from the
 * combo box's item data and the delays from the boxes, and show_settings does the reverse.
 * follow_mode enables the delay boxes only while the widget is enabled and the mode is not
 * adapter. It runs on every mode change and on every enable change.
 */
#include "gui/main_window/rs485_controls.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace gui {

namespace {

using trov_modbus::Rs485Mode;

struct ModeChoice {
    Rs485Mode mode;
    const char* tip;
};

// The order here is the order in the combo box. Each item's data is the mode's int value, which
// settings() and show_settings convert back.
const ModeChoice mode_choices[] = {
    {Rs485Mode::adapter, "The adapter switches its RS-485 driver by itself"},
    {Rs485Mode::kernel, "The kernel's RS-485 mode raises RTS while the port sends"},
    {Rs485Mode::rts, "The program raises RTS, sends, waits until the last byte has left, lowers RTS"},
};

QSpinBox* delay_box(const QString& tip) {
    auto* box = new QSpinBox;
    // The upper bound comes from the library's limit; QSpinBox clips any larger value given to
    // setValue, which is how show_settings clips.
    box->setRange(0, static_cast<int>(trov_modbus::max_rs485_delay_us));
    box->setSuffix(QString::fromUtf8(" µs"));
    box->setAlignment(Qt::AlignRight);
    box->setToolTip(tip);
    return box;
}

}  // namespace

Rs485Controls::Rs485Controls(QWidget* parent)
    : QWidget(parent),
      mode_(new QComboBox),
      before_(delay_box("RTS on to the first byte")),
      after_(delay_box("Last byte gone to RTS off")) {
    for (const ModeChoice& c : mode_choices) {
        mode_->addItem(QString::fromStdString(trov_modbus::rs485_mode_name(c.mode)), static_cast<int>(c.mode));
        // The item just added is the last one, so count() - 1 attaches its tooltip.
        mode_->setItemData(mode_->count() - 1, QString(c.tip), Qt::ToolTipRole);
    }
    mode_->setToolTip("Who switches the RS-485 driver on while sending; taken when the port opens");

    // Two short lines keep the port panel's row as narrow as it was.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(2);
    layout->addWidget(new QLabel("RS-485"), 0, 0);
    layout->addWidget(mode_, 0, 1, 1, 3);
    layout->addWidget(new QLabel("before"), 1, 0);
    layout->addWidget(before_, 1, 1);
    layout->addWidget(new QLabel("after"), 1, 2);
    layout->addWidget(after_, 1, 3);

    connect(mode_, &QComboBox::currentIndexChanged, this, &Rs485Controls::follow_mode);
    // Called once, so the delay boxes match the initial mode before any signal arrives.
    follow_mode();
}

trov_modbus::Rs485Settings Rs485Controls::settings() const {
    return {static_cast<Rs485Mode>(mode_->currentData().toInt()), before_->value(), after_->value()};
}

void Rs485Controls::show_settings(const trov_modbus::Rs485Settings& settings) {
    // Looks the mode up by item data, so this does not depend on the combo box's order.
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(settings.mode)));
    before_->setValue(static_cast<int>(settings.delay_before_us));
    after_->setValue(static_cast<int>(settings.delay_after_us));
}

void Rs485Controls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // When the panel is enabled from outside, the delays must still stay off in adapter mode; when
    // it is disabled, they must go off too.
    if (event->type() == QEvent::EnabledChange) follow_mode();
}

void Rs485Controls::follow_mode() {
    // isEnabled is false whenever a parent is disabled as well.
    const bool delays = isEnabled() && settings().mode != Rs485Mode::adapter;
    before_->setEnabled(delays);
    after_->setEnabled(delays);
}

}  // namespace gui
