// The program-wide logger's messages, kept for the tests to look at. Jobs
// log on the device session's thread, the windows on theirs: every access
// is under one lock. No Qt here: Qt's `emit` macro would eat the handler's
// emit().
#pragma once
#include "logging/logging.h"

#include <mutex>
#include <string>
#include <vector>

namespace tools_test {

// Every message that reaches the program-wide logger.
class CapturedLog : public logging::Handler {
public:
    struct Line {
        int level;
        std::string message;
    };

    // The lines so far, oldest first.
    std::vector<Line> lines() const;
    // The newest line's message; empty when there is none.
    std::string last() const;
    void clear();

    bool has(int level, const std::string& message) const;
    bool has_containing(int level, const std::string& part) const;
    int count(int level, const std::string& message) const;

protected:
    void emit(const logging::Record& record) override {
        const std::lock_guard lock(mutex_);
        lines_.push_back({record.levelno, record.message});
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace tools_test
