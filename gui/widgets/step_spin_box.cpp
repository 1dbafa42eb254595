#include "gui/widgets/step_spin_box.h"

namespace gui {

// stepped() is emitted only after the step is applied, so listeners read the new value.
void StepSpinBox::stepBy(int steps) {
    QSpinBox::stepBy(steps);
    Q_EMIT stepped();
}

}  // namespace gui
