/*
 * Implements the station board. While it exists, it takes over the program's logger and standard
 * output and routes every log record and printed line through one mutex, tagged with the station
 * whose thread produced it. Each station calls station_thread once on its own thread to set the
 * thread-local current_station. The observer calls then update that station's Line and either
 * redraw the live block at the bottom of a terminal or print one line per change. Each station's
 * log is formatted by its own TerminalLog into a string stream and released only in whole lines.
 */
#include "station_board.h"

#include "logging/logging.h"

#include <iostream>

namespace flashsvc {

namespace {

// The station whose thread is running (none: the main thread).
thread_local std::optional<std::size_t> current_station;

// Hands each record to the board, with the station of the thread logging it.
class Router : public logging::Handler {
public:
    explicit Router(StationBoard& board) : board_(board) {}

protected:
    // Runs on the logging thread, so current_station names the station, or none for the main
    // thread.
    void emit(const logging::Record& record) override { board_.log(current_station, record); }

private:
    StationBoard& board_;
};

// Standard output while the board stands: each thread's lines handed whole
// to the board with the station of the thread.
class OutputRouter : public std::streambuf {
public:
    explicit OutputRouter(StationBoard& board) : board_(board) {}

protected:
    int_type overflow(int_type c) override {
        // EOF is not a character; returning not_eof reports success without writing anything.
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        put(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize k = 0; k < n; ++k) put(s[k]);
        return n;
    }

private:
    void put(char c) {
        // Thread-local, so each thread gathers its own partial line until a newline hands it to
        // the board.
        thread_local std::string pending;
        if (c != '\n') {
            pending += c;
            return;
        }
        board_.output(current_station, pending);
        pending.clear();
    }
    StationBoard& board_;
};

// Whole lines taken out of `text`; an unfinished line stays.
std::vector<std::string> whole_lines(std::ostringstream& text) {
    std::string s = text.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
        lines.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    // The unfinished tail is put back and the write position moved to its end, so the next record
    // appends after it instead of overwriting from the start.
    text.str(s.substr(start));
    text.seekp(0, std::ios::end);
    return lines;
}

}  // namespace

// One Line, text stream and TerminalLog per port, in port order, so station i is index i
// everywhere. The logger's level is saved here and restored by the destructor.
StationBoard::StationBoard(std::ostream& out, bool terminal, const std::vector<std::string>& ports, int level)
    : out_(out), terminal_(terminal), texts_(ports.size()), level_(level), saved_level_(logging::logger().level()) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        lines_.push_back({ports[i]});
        logs_.push_back(std::make_unique<TerminalLog>(texts_[i], terminal));
    }
    main_log_ = std::make_unique<TerminalLog>(main_text_, terminal);
    router_ = std::make_shared<Router>(*this);
    logging::logger().set_level(level);
    logging::logger().add_handler(router_);
    stdout_router_ = std::make_unique<OutputRouter>(*this);
    saved_stdout_ = std::cout.rdbuf(stdout_router_.get());
}

StationBoard::~StationBoard() {
    // Standard output and the logger are restored before the mutex is taken, so nothing new is
    // routed to the board while it writes its last lines.
    std::cout.rdbuf(saved_stdout_);
    logging::logger().remove_handler(router_);
    logging::logger().set_level(saved_level_);
    const std::lock_guard<std::mutex> lock(mutex_);
    // The live block is erased and its lines written once more as ordinary lines, so each
    // station's final state stays in the output.
    erase();
    drawn_ = false;
    for (Line& l : lines_) out_ << live_text(l) << "\n";
    out_ << std::flush;
}

void StationBoard::station_thread(std::size_t i) { current_station = i; }

void StationBoard::log(std::optional<std::size_t> i, const logging::Record& record) {
    const std::lock_guard<std::mutex> lock(mutex_);
    TerminalLog& log = i ? *logs_[*i] : *main_log_;
    std::ostringstream& text = i ? texts_[*i] : main_text_;
    log.handle(record);
    // Each whole line gets the station's port as a prefix; main-thread lines go out bare.
    for (const std::string& line : whole_lines(text)) print(i ? lines_[*i].port + ": " + line : line);
}

void StationBoard::output(std::optional<std::size_t> i, const std::string& line) {
    // Driver output is shown only when the level is DEBUG or lower.
    if (level_ > logging::DEBUG) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    print(i ? lines_[*i].port + ": " + line : line);
}

void StationBoard::step(std::size_t i, const std::string& step) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_[i].state = step;
    lines_[i].progress.clear();
    // tenth -1 matches no real tenth, so off a terminal the next progress report always prints.
    lines_[i].tenth = -1;
    changed(i);
}

void StationBoard::progress(std::size_t i, std::size_t written, std::size_t total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Line& line = lines_[i];
    // A total of 0 counts as complete. Example: 3,000 of 8,000 bytes gives tenth 3 and "37%".
    const int tenth = total ? static_cast<int>(written * 10 / total) : 10;
    const std::string percent = std::to_string(total ? written * 100 / total : 100) + "%";
    // Nothing happens unless the whole percentage changes.
    if (percent == line.progress) return;
    line.progress = percent;
    // Off a terminal, a line at each tenth of the transfer.
    if (terminal_) draw();
    else if (tenth != line.tenth) print(line.port + ": firmware " + line.progress);
    line.tenth = tenth;
}

void StationBoard::waiting(std::size_t i, const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_[i].state = what;
    lines_[i].progress.clear();
    changed(i);
}

void StationBoard::finished(std::size_t i, const production::DeviceReport& report) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Line& line = lines_[i];
    ++line.devices;
    line.last = report.passed ? "passed" : "FAILED (" + report.reason + ")";
    // The serial number is added only for a passed device that reports one.
    if (report.passed && report.serial_after) line.last += ", serial number " + std::to_string(*report.serial_after);
    line.state = "done";
    line.progress.clear();
    changed(i);
}

void StationBoard::station_failed(std::size_t i, const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_[i].state = "stopped";
    lines_[i].last = "FAILED (" + why + ")";
    changed(i);
}

// Example: "ttyUSB0: done | device 3 passed, serial number 1042".
std::string StationBoard::live_text(const Line& line) const {
    std::string text = line.port + ": " + line.state;
    if (!line.progress.empty()) text += " " + line.progress;
    if (!line.last.empty()) text += " | device " + std::to_string(line.devices) + " " + line.last;
    return text;
}

void StationBoard::changed(std::size_t i) {
    if (terminal_) draw();
    else print(live_text(lines_[i]));
}

void StationBoard::print(const std::string& text) {
    erase();
    out_ << text << "\n";
    if (terminal_) draw();
    else out_ << std::flush;
}

void StationBoard::erase() {
    if (!terminal_ || !drawn_) return;
    // Up to the first live line, and clear to the end of the screen.
    out_ << "\x1b[" << lines_.size() << "F\x1b[J";
    drawn_ = false;
}

void StationBoard::draw() {
    erase();
    // ESC[K clears what remains of a longer line drawn there before.
    for (const Line& l : lines_) out_ << live_text(l) << "\x1b[K\n";
    out_ << std::flush;
    drawn_ = true;
}

}  // namespace flashsvc
