/*
 * POSIX helpers for the production files. Descriptor owns one file descriptor and closes it once,
 * ExclusiveLock holds flock for a scope, and every failure throws a runtime_error naming the
 * action, the file and strerror(errno).
 */
#include "file_lock.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/file.h>
#include <unistd.h>

namespace production {

void throw_file_error(const std::string& what, const std::filesystem::path& path) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // release() leaves other at -1, so its destructor closes nothing.
        fd_ = other.release();
    }
    return *this;
}

int Descriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

ExclusiveLock::ExclusiveLock(int fd, const std::filesystem::path& path) : fd_(fd) {
    // An interrupted wait for the lock is retried; any other error throws.
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) throw_file_error("Cannot lock", path);
}

ExclusiveLock::~ExclusiveLock() { ::flock(fd_, LOCK_UN); }

void write_all(int fd, const std::string& text, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried with nothing counted as written.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw_file_error("Cannot write", path);
        // A short write moves the start on, and the loop sends the remainder.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace production
