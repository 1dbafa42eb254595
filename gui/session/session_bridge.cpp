/*
 * Carries the device session's callbacks, which arrive on the session's thread, to the window's
 * thread as Qt signals, and turns a window's job request into a session::Job whose end callback
 * queues the outcome back there. State changes are coalesced through latest_ under mutex_, so a
 * burst yields one queued delivery carrying the newest state. The feedback handler runs directly
 * on the session's thread under the same mutex. Link events, verdicts and lost ports are each
 * queued, guarded by a QPointer to the bridge.
 */
#include "gui/session/session_bridge.h"

#include "gui/session/gui_thread.h"

namespace gui {

// state_ starts as the session's state at construction, so state() has a value before any
// state_changed arrives.
SessionBridge::SessionBridge(session::DeviceSession& session, QObject* parent)
    : QObject(parent), session_(session), state_(session.state()) {
    // Queued signal connections copy their arguments, so both types must be registered with Qt's
    // meta-type system before they are emitted across threads.
    qRegisterMetaType<session::SessionState>();
    qRegisterMetaType<devices::KindCheck>();
    // The observer holds a reference to this bridge; from here on the session may call it on the
    // session's thread.
    session_.set_observer(&observer_);
}

// Clears the observer before observer_ and the rest of the bridge are destroyed.
SessionBridge::~SessionBridge() { session_.set_observer(nullptr); }

// Moves the spec's fields into a session::Job; `ended` itself does no window work, it only queues
// a continuation that runs on the window's thread and does nothing if `receiver` has been
// destroyed by then.
session::Job SessionBridge::make_job(QObject* receiver, JobSpec spec, std::function<void(session::JobContext&)> work,
                                     std::function<void()> show, std::function<void(const std::string&)> refused) {
    session::Job job;
    job.name = std::move(spec.name);
    job.use = spec.use;
    job.holds_windows = spec.holds_windows;
    job.hold = std::move(spec.hold);
    job.work = std::move(work);
    // The guard is made here, on the window's thread: the receiver may be
    // gone by the time the job ends.
    job.ended = [guard = QPointer<QObject>(receiver), show = std::move(show),
                 refused = std::move(refused)](const session::JobEnd& end) {
        // end, show and refused are captured by value because this lambda runs later, on another
        // thread, after make_job has returned.
        post_to_gui(guard, [end, show, refused] {
            // An escaped error takes precedence over the status: neither show nor refused runs
            // when end.error is set.
            if (end.error) std::rethrow_exception(end.error);
            // Any status other than done or refused calls neither continuation.
            if (end.status == session::JobStatus::done) {
                if (show) show();
            } else if (end.status == session::JobStatus::refused && refused) {
                refused(end.why);
            }
        });
    };
    return job;
}

session::JobId SessionBridge::post(QObject* receiver, JobSpec spec, std::function<void(session::JobContext&)> work,
                                   std::function<void()> show, std::function<void(const std::string&)> refused) {
    // The windows hold at once, not when the session's next state arrives: a
    // second click meanwhile would queue a second run.
    if (spec.holds_windows && !state_.holding) {
        // Only the first holding post changes state_; while it is already holding, later posts
        // leave holder naming the first job until the session's next state replaces it.
        state_.holding = true;
        state_.holder = spec.name;
        Q_EMIT state_changed(state_);
    }
    return session_.post(make_job(receiver, std::move(spec), std::move(work), std::move(show), std::move(refused)));
}

session::JobId SessionBridge::post_after(std::chrono::milliseconds delay, QObject* receiver, JobSpec spec,
                                         std::function<void(session::JobContext&)> work, std::function<void()> show) {
    // Delayed jobs pass no refused handler and do not set the holding state here, even when
    // spec.holds_windows is set.
    return session_.post_after(delay, make_job(receiver, std::move(spec), std::move(work), std::move(show), {}));
}

void SessionBridge::set_feedback_handler(std::function<void(const trov_modbus::Feedback&)> handler) {
    // mutex_ guards the handler because Observer::feedback reads and calls it on the session's
    // thread.
    const std::lock_guard lock(mutex_);
    feedback_handler_ = std::move(handler);
}

// Coalescing example: changes A, B, C arrive before the window's thread runs; A finds latest_
// empty and posts one task, B and C only overwrite latest_, and the task emits C alone.
void SessionBridge::Observer::state_changed(const session::SessionState& state) {
    SessionBridge& b = bridge_;
    // A burst of changes (a scan moving the address) is shown once, newest.
    {
        const std::lock_guard lock(b.mutex_);
        const bool pending = b.latest_.has_value();
        b.latest_ = state;
        if (pending) return;
    }
    post_to_gui(QPointer<SessionBridge>(&b), [&b] {
        session::SessionState newest;
        {
            const std::lock_guard lock(b.mutex_);
            // latest_ holds a value here: a task is posted only when latest_ was empty, and only
            // this task resets it.
            newest = std::move(*b.latest_);
            b.latest_.reset();
        }
        b.state_ = newest;
        Q_EMIT b.state_changed(b.state_);
    });
}

void SessionBridge::Observer::feedback(const trov_modbus::Feedback& record) {
    SessionBridge& b = bridge_;
    {
        const std::lock_guard lock(b.mutex_);
        // The handler is called with mutex_ held, so it must not call set_feedback_handler
        // (std::mutex is not recursive), and a handler swap waits until the call returns.
        if (b.feedback_handler_) b.feedback_handler_(record);
    }
    // Records without an event reach only the handler; only events cross to the window's thread.
    if (!record.event) return;
    // The event text is converted to a QString here, on the session's thread, and the queued task
    // owns that copy.
    post_to_gui(QPointer<SessionBridge>(&b),
                [&b, event = QString::fromStdString(*record.event)] { Q_EMIT b.link_event(event); });
}

void SessionBridge::Observer::device_reached(const devices::KindCheck& check, bool new_device) {
    SessionBridge& b = bridge_;
    // check and new_device are copied into the task, since the session's arguments may not outlive
    // this call.
    post_to_gui(QPointer<SessionBridge>(&b), [&b, check, new_device] { Q_EMIT b.device_reached(check, new_device); });
}

void SessionBridge::Observer::port_lost(const std::string& port) {
    SessionBridge& b = bridge_;
    post_to_gui(QPointer<SessionBridge>(&b), [&b, port = QString::fromStdString(port)] { Q_EMIT b.port_lost(port); });
}

}  // namespace gui
