/*
 * Reads and writes whole text and JSON files through POSIX calls, and turns each failure into a
 * core::IoError worded by os_error. Reads loop on read() until end of file. Writes go through
 * write_text_file, which fills a temporary file beside the target, flushes it and renames it over
 * the target. The JSON helpers only join these calls to parse_json and dumps.
 */
#include "configs/json_file.h"

#include "core/errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace configs {

core::IoError os_error(int err, const std::string& path) {
    return core::IoError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
}

namespace {

// Closes the descriptor on every path out.
class FileDescriptor {
public:
    // Takes ownership of fd; a negative value, as open and mkstemp return on failure, is never
    // closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor back so the caller can close it and check the result; the destructor
    // then does nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void write_all(int fd, const std::string& text, const std::string& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the loop resumes from `done` until every
        // byte is written.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw os_error(errno, path);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string read_text_file(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw os_error(errno, path);
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw os_error(errno, path);
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

void write_text_file(const std::string& requested_path, const std::string& text) {
    // Through a symbolic link, replace the file it points to, not the link.
    std::error_code ec;
    std::string path = requested_path;
    if (std::filesystem::is_symlink(requested_path, ec)) {
        const auto target = std::filesystem::weakly_canonical(requested_path, ec);
        if (!ec && !target.empty()) path = target.string();
    }
    // mkstemp replaces the six X's in place with a unique suffix, so afterwards temp holds the
    // real name to rename and unlink.
    std::string temp = path + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temp.data()));
    if (fd.get() < 0) throw os_error(errno, path);
    try {
        struct stat existing {};
        // Keeps the permission bits of the file being replaced, or uses 0644 for a new file, since
        // mkstemp creates the file readable only by its owner.
        const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : mode_t{0644};
        if (::fchmod(fd.get(), mode) != 0) throw os_error(errno, path);
        write_all(fd.get(), text, path);
        // Flushing before the rename means the final name never points at data that has not
        // reached the disk.
        if (::fsync(fd.get()) != 0) throw os_error(errno, path);
        if (::close(fd.release()) != 0) throw os_error(errno, path);
        if (::rename(temp.c_str(), path.c_str()) != 0) throw os_error(errno, path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

std::string editor_text(const Json& value) { return dumps(value, 4); }

void write_json_file(const std::string& path, const Json& value) { write_text_file(path, editor_text(value)); }

Json read_json_file(const std::string& path) { return parse_json(read_text_file(path)); }

}  // namespace configs
