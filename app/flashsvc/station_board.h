// What `flashsvc run` shows while its stations work: one live line per
// station (its port, the step under way, the firmware's progress, the
// verdict of its last device) and the program's log, each line prefixed
// with the port of the station that wrote it. On a terminal the live lines
// stay at the bottom and are redrawn in place; elsewhere each change of a
// station's step or verdict is one line of its own.
#pragma once
#include "production/production_line.h"
#include "terminal_log.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace flashsvc {

class StationBoard : public production::LineObserver {
public:
    // Attaches itself to the program's logger at `level` for its lifetime.
    StationBoard(std::ostream& out, bool terminal, const std::vector<std::string>& ports, int level);
    ~StationBoard() override;
    StationBoard(const StationBoard&) = delete;
    StationBoard& operator=(const StationBoard&) = delete;

    void station_thread(std::size_t i) override;
    void step(std::size_t i, const std::string& step) override;
    void progress(std::size_t i, std::size_t written, std::size_t total) override;
    void waiting(std::size_t i, const std::string& what) override;
    void finished(std::size_t i, const production::DeviceReport& report) override;
    void station_failed(std::size_t i, const std::string& why) override;

    // A log record of station `i` (none: the main thread's).
    void log(std::optional<std::size_t> i, const logging::Record& record);
    // A line a station's driver wrote on standard output (the registers a
    // settings write names): shown with the debug log only, so that the
    // stations' lines stay readable.
    void output(std::optional<std::size_t> i, const std::string& line);

private:
    struct Line {
        std::string port;
        std::string state = "starting";
        std::string progress;
        std::string last;  // the verdict of the last device
        int devices = 0;
        int tenth = -1;
    };
    // With the mutex held: a line above the live block.
    void print(const std::string& text);
    void changed(std::size_t i);
    std::string live_text(const Line& line) const;
    void draw();
    void erase();

    std::ostream& out_;
    bool terminal_;
    std::mutex mutex_;
    std::vector<Line> lines_;
    // Each station's log, in the terminal log's form, cut into whole lines.
    std::vector<std::ostringstream> texts_;
    std::vector<std::unique_ptr<TerminalLog>> logs_;
    std::ostringstream main_text_;
    std::unique_ptr<TerminalLog> main_log_;
    std::shared_ptr<logging::Handler> router_;
    std::unique_ptr<std::streambuf> stdout_router_;
    std::streambuf* saved_stdout_;
    int level_;
    int saved_level_;
    bool drawn_ = false;
};

}  // namespace flashsvc
