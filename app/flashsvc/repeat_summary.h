// The tally of a repeated request (`--repeat N`) and its summary line. Its
// memory does not grow with N: durations go into a fixed histogram (exact
// to the microsecond up to 10 ms, to 1 % beyond), so a soak of a million
// requests costs what a short run does.
#pragma once
#include "trov_modbus/feedback.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace flashsvc {

class RepeatTally {
public:
    RepeatTally();

    // Every feedback record of the link, in order. A Sent record opens a
    // transaction; events other than Frame_OK and the switch to legacy
    // reception mark it disturbed (a late answer drained before the next
    // request still belongs to the transaction it answered).
    void observe(const trov_modbus::Feedback& record);
    // One transaction is over; `failed` when it raised a link error.
    void finished(std::chrono::nanoseconds duration, bool failed);

    // "repeat: 3000 transactions, 2 failed, 3 with link events, 450 tx/s,
    // median 2190 us, p99 2460 us; events: CRC_error 2, Extra data received
    // before T3.5 timeout 1" (no events part when there were none).
    std::string summary(std::chrono::nanoseconds total) const;

private:
    long percentile_us(double p) const;

    std::vector<std::uint64_t> histogram_;
    std::uint64_t transactions_ = 0;
    std::uint64_t failed_ = 0;
    std::uint64_t disturbed_ = 0;
    bool current_disturbed_ = false;
    std::map<std::string, std::uint64_t> events_;
};

}  // namespace flashsvc
