// A sweep clock on which pauses pass at once: time is counted, not waited
// for, so a whole characterisation sweep runs in the time its requests take.
#pragma once
#include "procedures/sweep.h"

#include <functional>
#include <vector>

namespace procedures_test {

class InstantClock final : public procedures::SweepClock {
public:
    void after(long ms, std::function<void()> due) override {
        delays.push_back(ms);
        due_ = std::move(due);
    }
    void cancel() override { due_ = nullptr; }
    void pause(long ms) override { now_ += static_cast<double>(ms); }
    double now_ms() const override { return now_; }

    // Time passing outside the pauses (a request on the line).
    void advance(double ms) { now_ += ms; }

    bool pending() const { return static_cast<bool>(due_); }
    // Lets up to `n` pending points come due; returns how many did.
    int step(int n = 1) {
        int done = 0;
        for (; done < n && due_; ++done) {
            auto due = std::move(due_);
            due_ = nullptr;
            now_ += static_cast<double>(delays.back());
            due();
        }
        return done;
    }
    int run() { return step(1 << 30); }

    std::vector<long> delays;  // every pause asked for

private:
    std::function<void()> due_;
    double now_ = 0;
};

}  // namespace procedures_test
