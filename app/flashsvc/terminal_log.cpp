/*
 * Writes log records to a stream as "LEVEL - message" lines, with the level's colour and a reset
 * when colour is on. TerminalLog keeps one piece of state, open_line_, for a line started by an
 * in-line piece and not yet ended; every path that prints first ends or extends that line.
 * TerminalLogScope attaches the handler for its lifetime and puts the logger's earlier level back
 * when it ends.
 */
#include "terminal_log.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

namespace flashsvc {

namespace {

constexpr std::string_view new_line_marker = "[new]";
constexpr std::string_view no_line_end_marker = "[!n]";
constexpr std::string_view block = "\u2589";

// Removes every copy of the marker, not just the first, and tells whether there was any:
// "[!n]ab[!n]" becomes "ab" and gives true.
bool take(std::string& text, std::string_view marker) {
    bool found = false;
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
        text.erase(at, marker.size());
        found = true;
    }
    return found;
}

// Empty text gives false, so an in-line piece left empty once its markers are removed still goes
// on and can open a line with just its "LEVEL - " header.
bool only_blocks(std::string_view text) {
    if (text.empty()) return false;
    while (text.starts_with(block)) text.remove_prefix(block.size());
    return text.empty();
}

// Only the three standard streams are checked, and cerr and clog both map to stderr; any other
// stream counts as no terminal, so it gets no colour codes.
bool is_terminal(const std::ostream& out) {
    if (&out == &std::cerr || &out == &std::clog) return isatty(STDERR_FILENO);
    if (&out == &std::cout) return isatty(STDOUT_FILENO);
    return false;
}

}  // namespace

TerminalLog::TerminalLog(std::ostream& out, bool colour) : out_(out), colour_(colour) {}

TerminalLog::~TerminalLog() { finish_line(); }

void TerminalLog::finish_line() {
    if (!open_line_) return;
    // The flush makes a finished line appear at once, even when the stream is buffered.
    out_ << (colour_ ? logging::CustomFormatter::reset : "") << "\n" << std::flush;
    open_line_ = false;
}

void TerminalLog::emit(const logging::Record& record) {
    std::string text = record.message;
    // These are dropped before any marker is looked at, so they never end an open line.
    if (text == "[!Events]" || text == "[Events]") return;
    if (!take(text, no_line_end_marker)) {
        // A whole message: it ends any open line and stands on its own.
        if (before_output_) before_output_();
        finish_line();
        start_line(record.levelno, record.levelname);
        out_ << text;
        finish_line();
        return;
    }
    // An in-line piece: "[new]" starts a line, anything else extends it.
    if (take(text, new_line_marker)) finish_line();
    // Returns before before_output_, so a piece made only of progress blocks neither interrupts a
    // progress line nor opens a log line.
    if (only_blocks(text)) return;
    if (before_output_) before_output_();
    if (!open_line_) {
        start_line(record.levelno, record.levelname);
        // Leading spaces go only when the piece opens a line: " Done" shows as "INFO - Done" on a
        // new line but keeps its space when it extends an open one.
        text.erase(0, text.find_first_not_of(' '));
    }
    out_ << text << std::flush;
}

void TerminalLog::start_line(int level, const std::string& level_name) {
    if (colour_) out_ << logging::CustomFormatter::colour_of(level);
    out_ << level_name << " - ";
    open_line_ = true;
}

// Colour is decided once, here, from the stream given.
TerminalLogScope::TerminalLogScope(std::ostream& out, int level)
    : handler_(std::make_shared<TerminalLog>(out, is_terminal(out))), saved_level_(logging::logger().level()) {
    logging::logger().set_level(level);
    logging::logger().add_handler(handler_);
}

TerminalLogScope::~TerminalLogScope() {
    // Ends any open line while the handler is still attached, then removes it, then puts the
    // earlier level back.
    handler_->finish_line();
    logging::logger().remove_handler(handler_);
    logging::logger().set_level(saved_level_);
}

}  // namespace flashsvc
