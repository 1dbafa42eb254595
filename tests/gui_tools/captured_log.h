// The program-wide logger's messages, kept for the tests to look at. No Qt
// here: Qt's `emit` macro would eat the handler's emit().
#pragma once
#include "logging/logging.h"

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
    std::vector<Line> lines;

    bool has(int level, const std::string& message) const;
    bool has_containing(int level, const std::string& part) const;
    int count(int level, const std::string& message) const;

protected:
    void emit(const logging::Record& record) override { lines.push_back({record.levelno, record.message}); }
};

}  // namespace tools_test
