/*
 * Formats and draws the programming progress line: progress_text builds the records, percentage
 * and time-left text, and ProgressLine redraws it in place on a terminal or prints it once per
 * tenth of the transfer otherwise.
 */
#include "progress_line.h"

#include "procedures/transfer_pace.h"

namespace flashsvc {

using procedures::minutes_seconds;

std::string progress_text(std::size_t written, std::size_t total, std::size_t paced,
                          std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Integer percentage, e.g. 120 of 480 gives 25; an empty total counts as 100.
    const long percent = total == 0 ? 100 : static_cast<long>(100 * written / total);
    std::string text =
        "records " + std::to_string(written) + "/" + std::to_string(total) + "  " + std::to_string(percent) + "%  ";
    if (total > 0 && written >= total) return text + "done in " + minutes_seconds(seconds);
    const std::optional<double> left = procedures::seconds_left(written, total, paced, seconds);
    return text + (left ? minutes_seconds(*left) : std::string("--:--")) + " left";
}

ProgressLine::ProgressLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

void ProgressLine::update(std::size_t written, std::size_t total) {
    written_ = written;
    total_ = total;
    if (!started_) {
        started_ = true;
        start_ = std::chrono::steady_clock::now();
        first_ = written;
    }
    // The pace counts only records written since the first report.
    const std::string text = progress_text(written, total, written - first_, std::chrono::steady_clock::now() - start_);
    if (terminal_) {
        // Carriage return then erase-to-end-of-line redraws the line in place.
        out_ << "\r\x1b[K" << text << std::flush;
        drawn_ = true;
        return;
    }
    // E.g. 250 of 480 is tenth 5; a line is printed only when the tenth changes.
    const int tenth = total == 0 ? 10 : static_cast<int>(10 * written / total);
    if (tenth == last_tenth_) return;
    last_tenth_ = tenth;
    out_ << text << "\n" << std::flush;
}

void ProgressLine::finish() {
    if (terminal_ && drawn_) out_ << "\n" << std::flush;
    drawn_ = false;
}

void ProgressLine::fail() {
    // A transfer that went through and failed after (the application's
    // start) keeps its last line: the log says what failed.
    if (!started_ || (total_ > 0 && written_ >= total_)) {
        finish();
        return;
    }
    if (terminal_ && drawn_) out_ << "\r\x1b[K";
    out_ << "failed at " << written_ << " / " << total_ << " records\n" << std::flush;
    drawn_ = false;
}

}  // namespace flashsvc
