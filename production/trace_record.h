// The record file of a production run: one JSON object per line, one line
// per device. A line is on the disk before append() returns, so a crash or a
// power cut loses at most the device in progress, never a finished one.
//
// A record holds (members a run writes; read_records() takes any object):
//   time, station, kind, serial_before, serial_after, date_code,
//   firmware: [{file, sha256}], settings: [{file, checksum}],
//   steps: [{step, result, seconds}], verdict, reason, version, build
#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace production {

class RecordFile {
public:
    // Opens the file for appending, creating it. Throws std::runtime_error
    // naming the path and the reason when it cannot be written, so that a run
    // stops before its first device.
    explicit RecordFile(std::filesystem::path path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Writes `line` as one whole line and syncs it to the disk before
    // returning. Several stations (threads or processes) may share one file.
    void append(const nlohmann::json& line);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::mutex mutex_;
};

// Every finished record of the file, in order. A line that is not a whole
// JSON object (the torn end of a crash mid-write) is skipped with a warning.
// Throws std::runtime_error naming the path when the file cannot be read.
std::vector<nlohmann::json> read_records(const std::filesystem::path& path);

// The records as CSV: one row per record, the steps spread over one result
// and one duration column each, lists of files as "name value; ..." text.
std::string records_to_csv(const std::vector<nlohmann::json>& records);

}  // namespace production
