/*
 * Turns link feedback records into CSV rows and writes them to a file, one flushed line each.
 * traffic_row builds a row from a record's sent or received bytes and its event name.
 * TrafficRecorder opens the file, writes the header only when the file is empty, then passes every
 * row through write_line. The first failed write sets error_, after which record() writes nothing
 * more.
 */
#include "trov_modbus/traffic_recorder.h"
#include "core/csv.h"

#include "core/errors.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace trov_modbus {

const char* const traffic_header = "time_us,local_time,direction,length,bytes,verdict";

namespace {

using core::csv_field;

std::string local_time(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(at.time_since_epoch()).count();
    // Whole seconds go to strftime and the remainder becomes six digits, e.g. 1765893807512345 us
    // gives seconds 1765893807 and ".512345".
    const std::time_t seconds = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[48];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(text + n, sizeof text - n, ".%06ld", static_cast<long>(us % 1000000));
    return text;
}

}  // namespace

std::string traffic_row(const Feedback& record, std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(at.time_since_epoch()).count();
    // Sent bytes win over received ones; with neither, the row has length 0 and an empty bytes
    // field, as in a No_response row.
    const Bytes* bytes = record.sent ? &*record.sent : record.received ? &*record.received : nullptr;
    std::string row = std::to_string(us) + ',' + local_time(at) + ',';
    row += record.sent ? "TX," : "RX,";
    row += std::to_string(bytes ? bytes->size() : 0) + ',';
    if (bytes) row += hex_frame(*bytes);
    row += ',';
    if (!record.sent && record.event) row += csv_field(*record.event);
    return row;
}

TrafficRecorder::TrafficRecorder(std::filesystem::path file, Mode mode) : file_(std::move(file)) {
    out_ = std::fopen(file_.c_str(), mode == Mode::append ? "ab" : "wb");
    if (!out_) throw core::IoError("cannot write traffic recording " + file_.string() + ": " + std::strerror(errno));
    // The seek makes ftell report the existing size, so an appended recording that already has
    // rows gets no second header.
    std::fseek(out_, 0, SEEK_END);
    if (std::ftell(out_) == 0) write_line(traffic_header);
    // A failed header write throws rather than leaving a recorder that silently records nothing.
    if (!error_.empty()) {
        std::fclose(out_);
        out_ = nullptr;
        throw core::IoError(error_);
    }
}

TrafficRecorder::~TrafficRecorder() {
    if (out_) std::fclose(out_);
}

void TrafficRecorder::record(const Feedback& record) { this->record(record, std::chrono::system_clock::now()); }

void TrafficRecorder::record(const Feedback& record, std::chrono::system_clock::time_point at) {
    if (!out_ || !error_.empty()) return;
    write_line(traffic_row(record, at));
    // rows_ counts only rows written without error.
    if (error_.empty()) ++rows_;
}

void TrafficRecorder::write_line(const std::string& line) {
    // The line, its newline and the flush must each succeed; the && chain stops at the first
    // failure.
    const bool written = std::fwrite(line.data(), 1, line.size(), out_) == line.size() &&
                         std::fputc('\n', out_) != EOF && std::fflush(out_) == 0;
    if (!written) error_ = "cannot write traffic recording " + file_.string() + ": " + std::strerror(errno);
}

}  // namespace trov_modbus
