// Spin boxes and combo boxes take the mouse wheel only once the user has put
// the focus in them. A wheel turned over a page full of fields scrolls the
// page; it never changes the value that happens to lie under the pointer.
#pragma once
#include <QObject>

class QCoreApplication;

namespace gui {

class WheelGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // One guard on the application covers every window, those opened later too.
    static void install(QCoreApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace gui
