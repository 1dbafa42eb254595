/*
 * Drives the sweep's clock by turning each due point into a write job on the device session under
 * the sweep's hold. A point is either delayed on the session's own timer, or, with a pacing clock,
 * posted at once when that clock fires. The id of the last posted job is kept under a mutex so
 * that cancel can withdraw it.
 */
#include "gui/tools/sweep_clock.h"

#include <chrono>
#include <thread>

namespace gui {

SessionSweepClock::SessionSweepClock(session::DeviceSession& session, std::shared_ptr<session::Hold> hold,
                                     procedures::SweepClock* pace)
    : session_(session), hold_(std::move(hold)), pace_(pace) {}

void SessionSweepClock::post_point(std::optional<long> delay, std::function<void()> due) {
    session::Job job{.name = "Sweep point",
                     .use = session::Use::write,
                     .hold = hold_,
                     .work = [due = std::move(due)](session::JobContext&) { due(); }};
    const std::lock_guard lock(mutex_);
    // Only the latest job id is kept: each new point replaces the pending one, so cancel withdraws
    // just the most recent.
    pending_ =
        delay ? session_.post_after(std::chrono::milliseconds(*delay), std::move(job)) : session_.post(std::move(job));
}

void SessionSweepClock::after(long ms, std::function<void()> due) {
    if (!pace_) {
        post_point(ms, std::move(due));
        return;
    }
    // The pacing clock says when; the point still runs on the session's thread.
    pace_->after(ms, [this, due = std::move(due)]() mutable { post_point(std::nullopt, std::move(due)); });
}

void SessionSweepClock::cancel() {
    if (pace_) pace_->cancel();
    std::optional<session::JobId> pending;
    {
        const std::lock_guard lock(mutex_);
        // Swapping under the lock and cancelling outside it keeps the session call out of the
        // locked section, and leaves pending_ empty so a second cancel does nothing.
        pending.swap(pending_);
    }
    if (pending) session_.cancel(*pending);
}

void SessionSweepClock::pause(long ms) {
    if (pace_) pace_->pause(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double SessionSweepClock::now_ms() const {
    if (pace_) return pace_->now_ms();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace gui
