// A spin box that tells a step (arrows, wheel, up/down keys) apart from typing.
#pragma once
#include <QSpinBox>

namespace gui {

class StepSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;
Q_SIGNALS:
    void stepped();
};

}  // namespace gui
