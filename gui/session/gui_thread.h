// Work handed to the window's thread from another one (the device
// session's): run there, in the order handed, once the window's thread is
// free, and not at all when its receiver is gone by then.
#pragma once
#include <QObject>
#include <QPointer>

#include <functional>

namespace gui {

// Queues `task` for the window's thread; it runs whatever became of anyone.
void post_to_gui_thread(std::function<void()> task);

// Queues `work` for the window's thread, to run there unless `receiver` is
// gone by then. From any thread; the QPointer is best made on the window's
// thread, while the receiver is known to live.
template <typename T>
void post_to_gui(QPointer<T> receiver, std::function<void()> work) {
    post_to_gui_thread([receiver = std::move(receiver), work = std::move(work)] {
        if (receiver) work();
    });
}

// Work queued and not yet run: tests wait for none before they look at what
// the windows show.
int pending_gui_work();

}  // namespace gui
