#include "trov_modbus/exact_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using trov_modbus::ExactWait;
using namespace std::chrono_literals;

// The silence after a frame is what the protocol mandates: a wait that
// learnt to sleep short must still never end before its deadline, over
// the spans the link uses (a t3.5 at 460800 baud, at 19200, a settle).
TEST(ExactWait, NeverEndsBeforeItsDeadline) {
    ExactWait waiter;
    for (auto span : {0us, 20us, 84us, 500us, 2005us, 20000us}) {
        for (int i = 0; i < 20; ++i) {
            const auto deadline = ExactWait::Clock::now() + span;
            waiter.until(deadline);
            EXPECT_GE(ExactWait::Clock::now(), deadline) << span.count() << " us";
        }
    }
    EXPECT_LE(waiter.margin(), 300us);
}

// The simulator's stop must end a paced wait, both while it sleeps and
// while it spins.
TEST(ExactWait, InterruptionEndsTheWaitEarly) {
    ExactWait waiter;
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop = true;
    });
    const auto sleep = [&](ExactWait::Clock::time_point to) {
        while (!stop && ExactWait::Clock::now() < to) std::this_thread::sleep_for(1ms);
        return stop.load();
    };
    EXPECT_FALSE(waiter.until(ExactWait::Clock::now() + 10s, sleep, [&] { return stop.load(); }));
    stopper.join();
    // Stopped before the deadline, in the spin: the sleep is already over.
    EXPECT_FALSE(waiter.until(
        ExactWait::Clock::now() + 100us, [](auto) { return false; }, [&] { return stop.load(); }));
}

}  // namespace
