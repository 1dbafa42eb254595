// The program's log on a terminal, for the device commands: one line per
// message as "LEVEL - message" (coloured when the stream is a terminal).
// The log panel's in-line markup is taken apart here: "[new]" starts a line
// that "[!n]" messages extend, "[!Events]" and "[Events]" are dropped (link
// events show only with --events), and the panel's progress blocks are left
// out, since the command line draws its own progress line.
#pragma once
#include "logging/logging.h"

#include <functional>
#include <memory>
#include <ostream>

namespace flashsvc {

class TerminalLog : public logging::Handler {
public:
    TerminalLog(std::ostream& out, bool colour);
    ~TerminalLog() override;
    // Ends a line left open by "[!n]" messages.
    void finish_line();
    // Called before anything is written (a progress line drawn in place
    // ends its line there).
    void before_output(std::function<void()> f) { before_output_ = std::move(f); }

protected:
    void emit(const logging::Record& record) override;

private:
    void start_line(int level, const std::string& level_name);

    std::ostream& out_;
    bool colour_;
    bool open_line_ = false;
    std::function<void()> before_output_;
};

// Attaches a TerminalLog at `level` to the program's logger for its lifetime.
class TerminalLogScope {
public:
    TerminalLogScope(std::ostream& out, int level);
    ~TerminalLogScope();
    TerminalLogScope(const TerminalLogScope&) = delete;
    TerminalLogScope& operator=(const TerminalLogScope&) = delete;
    TerminalLog& log() { return *handler_; }

private:
    std::shared_ptr<TerminalLog> handler_;
    int saved_level_;
};

}  // namespace flashsvc
