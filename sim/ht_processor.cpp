/*
 * Changes of state are lazy: a call records the state being left, the target and when it takes
 * effect, and state(now) answers the target once that time has come.
 */
#include "sim/ht_processor.h"

namespace sim {

void HtProcessor::start(Clock::time_point now, bool image_valid) {
    // An absent HT stays off.
    if (absent_) return;
    current_ = State::off;
    target_ = image_valid ? State::application : State::bootloader;
    target_at_ = now + timing_.start;
}

bool HtProcessor::to_bootloader(Clock::time_point now) {
    if (!running(now)) return false;
    current_ = state(now);
    target_ = State::bootloader;
    target_at_ = now + timing_.switch_time;
    return true;
}

bool HtProcessor::to_application(Clock::time_point now) {
    if (!running(now)) return false;
    current_ = state(now);
    target_ = State::application;
    target_at_ = now + timing_.switch_time;
    return true;
}

}  // namespace sim
