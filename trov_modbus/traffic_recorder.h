// Traffic recordings: every frame the link sends and every reception outcome
// it reports, one CSV row each, for a colleague to read in a spreadsheet when
// a device misbehaves. The access key of an unlock never reaches the file.
//
//   time_us,local_time,direction,length,bytes,verdict
//   1765893807512345,2025-12-16 14:03:27.512345,TX,8,01 03 01 07 00 01 34 37,
//   1765893807531002,2025-12-16 14:03:27.531002,RX,7,01 03 02 04 C8 BB 12,Frame_OK
//   1765893808633870,2025-12-16 14:03:28.633870,RX,0,,No_response
//
// time_us counts microseconds since 1970-01-01 UTC, so recordings of
// several runs appended to one file stay in order; local_time is the same
// instant for people. TX rows have no verdict; RX rows carry the link's
// event name ("Frame_OK", "CRC_error", "No_response", ...). A reception may
// give several rows (stray bytes first, then the frame's verdict).
#pragma once
#include "trov_modbus/feedback.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace trov_modbus {

// The CSV header line, without its line end.
extern const char* const traffic_header;

// One record as a CSV row at `at`, without its line end.
std::string traffic_row(const Feedback& record, std::chrono::system_clock::time_point at);

class TrafficRecorder {
public:
    enum class Mode {
        truncate,  // start the file afresh
        append,    // add to an existing recording (the header only if the file is empty)
    };

    // A file that cannot be opened is a core::IoError naming it.
    explicit TrafficRecorder(std::filesystem::path file, Mode mode = Mode::truncate);
    ~TrafficRecorder();
    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    // Writes one row, stamped now, and flushes it so that a crash loses
    // nothing. Never throws: a bus operation must not fail halfway because
    // the disk is full. The first write failure ends the recording; error()
    // then says why.
    void record(const Feedback& record);
    void record(const Feedback& record, std::chrono::system_clock::time_point at);

    const std::filesystem::path& file() const { return file_; }
    // Rows written so far by this recorder.
    long rows() const { return rows_; }
    // Empty while every row has been written.
    const std::string& error() const { return error_; }

private:
    void write_line(const std::string& line);

    std::filesystem::path file_;
    std::FILE* out_ = nullptr;
    long rows_ = 0;
    std::string error_;
};

}  // namespace trov_modbus
