#include "trov_modbus/exact_wait.h"

#include <algorithm>
#include <thread>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace trov_modbus {

namespace {

using std::chrono::microseconds;

// The spin never runs longer than this, whatever the sleeps did lately:
// a machine that wakes threads 5 ms late is not spun through.
constexpr ExactWait::Clock::duration max_margin = microseconds(300);

}  // namespace

void exact_timers() {
#if defined(__linux__)
    static thread_local const bool set = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)set;
#endif
}

double monotonic_seconds() { return std::chrono::duration<double>(ExactWait::Clock::now().time_since_epoch()).count(); }

ExactWait::Clock::duration ExactWait::margin() const {
    return std::min(overshoot_ * 3 / 2 + microseconds(5), max_margin);
}

void ExactWait::learn(Clock::duration overshoot) {
    // A slow average: one late wake-up under load does not make every
    // later wait spin for long.
    overshoot_ += (std::clamp(overshoot, Clock::duration::zero(), 2 * max_margin) - overshoot_) / 8;
}

bool ExactWait::until(Clock::time_point deadline, const Sleep& sleep, const Interrupted& interrupted) {
    exact_timers();
    const Clock::time_point sleep_to = deadline - margin();
    if (sleep_to > Clock::now()) {
        if (sleep(sleep_to)) return false;
        learn(Clock::now() - sleep_to);
    }
    while (Clock::now() < deadline)
        if (interrupted()) return false;
    return true;
}

void ExactWait::until(Clock::time_point deadline) {
    until(
        deadline,
        [](Clock::time_point to) {
            std::this_thread::sleep_until(to);
            return false;
        },
        [] { return false; });
}

void ExactWait::for_seconds(double seconds) {
    if (seconds > 0)
        until(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace trov_modbus
