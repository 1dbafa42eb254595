#include "production/trace_record.h"

#include "core/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace production {

RecordFile::RecordFile(std::filesystem::path path) : path_(std::move(path)) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw core::IoError("cannot write the record file " + path_.string());
    ::close(fd);
}

void RecordFile::append(const nlohmann::json& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string text = line.dump() + "\n";
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw core::IoError("cannot write the record file " + path_.string());
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw core::IoError("cannot write the record file " + path_.string());
}

std::vector<nlohmann::json> read_records(const std::filesystem::path& path) {
    std::vector<nlohmann::json> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    return records;
}

std::string records_to_csv(const std::vector<nlohmann::json>&) { return {}; }

}  // namespace production
