#include "production/serial_counter.h"

#include "core/errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace production {

SerialCounter::SerialCounter(std::filesystem::path file, int start, int last)
    : file_(std::move(file)), start_(start), last_(last) {}

int SerialCounter::allocate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw core::IoError("cannot open the serial counter " + file_.string());
    ::flock(fd, LOCK_EX);
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    int next = n > 0 ? std::stoi(std::string(buf, static_cast<std::size_t>(n))) : start_;
    if (next < start_) next = start_;
    if (next > last_) {
        ::close(fd);
        throw core::ValueError("no serial number left: the next would be " + std::to_string(next));
    }
    const std::string text = std::to_string(next + 1) + "\n";
    ::ftruncate(fd, 0);
    ::pwrite(fd, text.data(), text.size(), 0);
    ::fsync(fd);
    ::close(fd);
    return next;
}

}  // namespace production
