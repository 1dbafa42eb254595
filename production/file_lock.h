// Small POSIX file helpers of the production files: an owned descriptor, an
// exclusive lock held for a scope, and errors that name the file.
#pragma once
#include <filesystem>
#include <string>

namespace production {

// The reason of the last failed system call, with what was being done.
[[noreturn]] void throw_file_error(const std::string& what, const std::filesystem::path& path);

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    int get() const { return fd_; }
    int release();

private:
    int fd_;
};

// flock(LOCK_EX) for the lifetime of the object. The lock belongs to the
// open file description, so two opens of one file exclude each other even
// within one process.
class ExclusiveLock {
public:
    ExclusiveLock(int fd, const std::filesystem::path& path);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    int fd_;
};

// Writes all of `text` (a short write goes on where it stopped).
void write_all(int fd, const std::string& text, const std::filesystem::path& path);

}  // namespace production
