#include "gui/session/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace gui {

namespace {

std::atomic<int> pending{0};

}  // namespace

void post_to_gui_thread(std::function<void()> task) {
    ++pending;
    QObject* context = QCoreApplication::instance();
    if (!context) {
        --pending;
        return;
    }
    // Run on the application object: a call Qt dropped with a deleted
    // receiver would leave the count up for ever.
    QMetaObject::invokeMethod(
        context,
        [task = std::move(task)] {
            struct Done {
                ~Done() { --pending; }
            } done;
            task();
        },
        Qt::QueuedConnection);
}

int pending_gui_work() { return pending.load(); }

}  // namespace gui
