// Every request a simulated device received, taken from its trace, for
// tests that check what reached the device (and what never did).
#pragma once
#include "sim/options.h"

#include <mutex>
#include <string>
#include <vector>

namespace sim_testing {

class ReceivedRequests {
public:
    // `options` with its trace also noting each received frame.
    sim::Options watching(sim::Options options) {
        options.trace = [this, also = options.trace](const std::string& line) {
            if (also) also(line);
            if (line.rfind("rx ", 0) != 0) return;
            const std::lock_guard lock(mutex_);
            frames_.push_back(line.substr(3));
        };
        return options;
    }

    // Frames ("01 05 00 0F FF 00 ...") with a function that writes: coils and registers.
    std::vector<std::string> writes() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& frame : frames_) {
            const std::string function = frame.substr(3, 2);
            if (function == "05" || function == "06" || function == "0F" || function == "10") found.push_back(frame);
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> frames_;
};

}  // namespace sim_testing
