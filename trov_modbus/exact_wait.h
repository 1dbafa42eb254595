#pragma once

#include <chrono>
#include <functional>

// Waits that end on their deadline, not some tens of microseconds after.
//
// A sleeping thread is woken late: 25 us after a short sleep, 80 us and
// more after a 2 ms one on a virtual machine whose processor went idle.
// At 460800 baud a character is 24 us and the closing t3.5 silence 84 us,
// so the lateness costs as much as the silence itself. The waiter learns
// how late its sleeps wake, sleeps short of the deadline by that much, and
// spins the rest.
namespace trov_modbus {

class ExactWait {
public:
    using Clock = std::chrono::steady_clock;
    // Sleeps until the given time or until it has reason to stop early;
    // true when it stopped early.
    using Sleep = std::function<bool(Clock::time_point)>;
    using Interrupted = std::function<bool()>;

    // Returns at `deadline` or just after; never before.
    void until(Clock::time_point deadline);
    void for_seconds(double seconds);
    // The same with an interruptible sleep; `interrupted` also ends the
    // spin. False when it ended early.
    bool until(Clock::time_point deadline, const Sleep& sleep, const Interrupted& interrupted);

    // How far short of a deadline the waiter now sleeps.
    Clock::duration margin() const;

private:
    void learn(Clock::duration overshoot);

    Clock::duration overshoot_ = std::chrono::microseconds(50);  // running estimate of a sleep's lateness
};

// Monotonic seconds on the clock ExactWait uses.
double monotonic_seconds();

// Linux lets a sleep or a poll overrun by 50 us by default, more than half
// of a t3.5 at 460800 baud: asks the calling thread's timers to be exact.
void exact_timers();

}  // namespace trov_modbus
