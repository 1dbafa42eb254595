#include "gui/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

namespace gui {

namespace {

QWidget* guarded(QObject* o) {
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(o)) return spin;
    if (auto* combo = qobject_cast<QComboBox*>(o)) return combo;
    return nullptr;
}

}  // namespace

void WheelGuard::install(QCoreApplication& app) { app.installEventFilter(new WheelGuard(&app)); }

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    QWidget* w = guarded(watched);
    if (!w) return false;
    switch (event->type()) {
        case QEvent::Polish:
            // The wheel would otherwise hand the field the focus before it turns it.
            if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::Wheel:
            if (w->hasFocus()) return false;
            // Not taken: the wheel goes on to the page around the field.
            event->ignore();
            return true;
        default: return false;
    }
}

}  // namespace gui
