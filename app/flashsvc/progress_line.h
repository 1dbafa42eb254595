// The progress line of `flashsvc program`: records written, percentage and
// the time left at the pace so far.
#pragma once
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace flashsvc {

// "records 120/480  25%  0:36 left": the time left at the pace of the
// `paced` records written in `elapsed`; "--:--" before there is a pace. The
// last line says "done in 1:02" instead (`elapsed` then the whole transfer).
std::string progress_text(std::size_t written, std::size_t total, std::size_t paced,
                          std::chrono::steady_clock::duration elapsed);

// Draws progress_text on `out`: redrawn in place on a terminal, else one
// line at every tenth of the transfer and at its end.
class ProgressLine {
public:
    ProgressLine(std::ostream& out, bool terminal);
    void update(std::size_t written, std::size_t total);
    // Ends a line redrawn in place.
    void finish();
    // The run failed: one line saying where the transfer stopped ("failed at
    // 141 / 513 records"), when it had begun and not ended.
    void fail();

private:
    std::ostream& out_;
    bool terminal_;
    // The pace is taken from the first report on: entering the bootloader
    // and erasing come before it.
    std::chrono::steady_clock::time_point start_;
    std::size_t first_ = 0;
    bool started_ = false;
    int last_tenth_ = -1;
    bool drawn_ = false;
    std::size_t written_ = 0;
    std::size_t total_ = 0;
};

}  // namespace flashsvc
