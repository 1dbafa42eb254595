// The second processor of a Ri-ZE (HT), reached only through the first one:
// off, running its application, or running its bootloader. Its changes of
// state take time (start, switch), as on a real device; an absent HT never
// starts.
#pragma once
#include <chrono>

#include "sim/nonvolatile.h"

namespace sim {

class HtProcessor {
public:
    using Clock = std::chrono::steady_clock;
    using State = HtState;

    struct Timing {
        std::chrono::milliseconds start{300};        // from START_HT to running
        std::chrono::milliseconds switch_time{200};  // between application and bootloader
    };

    HtProcessor(Timing timing, bool absent) : timing_(timing), absent_(absent) {}

    // Runs its application when `image_valid`, else its bootloader.
    void start(Clock::time_point now, bool image_valid);
    void stop() { current_ = target_ = State::off; }
    // Only a running HT can switch; false when it is off.
    bool to_bootloader(Clock::time_point now);
    bool to_application(Clock::time_point now);

    State state(Clock::time_point now) const { return now >= target_at_ ? target_ : current_; }
    bool running(Clock::time_point now) const { return state(now) != State::off; }

private:
    Timing timing_;
    bool absent_;
    State current_ = State::off;
    State target_ = State::off;
    Clock::time_point target_at_{};
};

}  // namespace sim
