/*
 * Paces sweep points with one single-shot precise QTimer holding at most one pending callback.
 * after replaces any earlier callback and restarts the timer, cancel drops it, pause blocks the
 * thread, and now_ms reads an elapsed timer started at construction.
 */
#include "gui/tools/timer_clock.h"

#include <chrono>
#include <thread>

namespace gui {

TimerClock::TimerClock() {
    timer_.setSingleShot(true);
    // Millisecond pacing: a coarse timer may be 5 % late.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback is moved out and cleared before it runs, so one that calls after for the
        // next point is not wiped afterwards.
        auto due = std::move(due_);
        due_ = nullptr;
        if (due) due();
    });
    since_.start();
}

void TimerClock::after(long ms, std::function<void()> due) {
    due_ = std::move(due);
    timer_.start(static_cast<int>(ms));
}

void TimerClock::cancel() {
    timer_.stop();
    due_ = nullptr;
}

void TimerClock::pause(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double TimerClock::now_ms() const { return static_cast<double>(since_.nsecsElapsed()) / 1e6; }

}  // namespace gui
