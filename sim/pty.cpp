/*
 * Wraps a POSIX pseudo-terminal as the device's line. The constructor opens, unlocks and names the
 * master, then opens the slave side itself and keeps it open for the object's lifetime; every
 * later call works on the master descriptor. Both descriptors are non-blocking, so wait polls for
 * input, and read_available and write stop as soon as the kernel has nothing more to give or take.
 * A fixed table maps baud rates to termios speed constants in both directions. SlaveLink publishes
 * the slave path under a chosen name through an atomic rename.
 */
#include "sim/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/errors.h"

namespace sim {

namespace {

// Lists each rate the line can be set to; any other rate maps to 0, which leaves the line's speed
// unchanged in reset_slave_settings.
const std::array<std::pair<long, unsigned>, 14> speeds = {{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
}};

// Reads errno at the moment of the call, which is why callers that close a descriptor first
// restore errno.
[[noreturn]] void fail(const std::string& what) { throw core::IoError(what + ": " + std::strerror(errno)); }

}  // namespace

unsigned speed_constant(long baudrate) {
    for (auto [rate, constant] : speeds)
        if (rate == baudrate) return constant;
    return 0;
}

long baudrate_of(unsigned speed) {
    for (auto [rate, constant] : speeds)
        if (constant == speed) return rate;
    return 0;
}

PtyLine::PtyLine() {
    // Not inherited: a child process holding the master would keep the line
    // up after the simulator stops.
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open a pseudo-terminal");
    if (grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
        // close may change errno, so it is saved and put back for the message.
        int saved = errno;
        ::close(fd_);
        errno = saved;
        fail("cannot unlock the pseudo-terminal");
    }
    std::array<char, 128> name{};
    if (ptsname_r(fd_, name.data(), name.size()) != 0) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
        fail("cannot name the pseudo-terminal");
    }
    slave_path_ = name.data();
    slave_fd_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_fd_ < 0) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
        fail("cannot open " + slave_path_);
    }
}

PtyLine::~PtyLine() {
    // Master first: a master still holding the port sees the line go down
    // at once, as when a device is unplugged.
    if (fd_ >= 0) ::close(fd_);
    if (slave_fd_ >= 0) ::close(slave_fd_);
}

PtyLine::State PtyLine::wait(std::chrono::microseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    // Rounded up to whole milliseconds so that a short timeout still waits: 1500 µs polls for 2
    // ms, and 1 µs for 1 ms.
    int ms = static_cast<int>((timeout.count() + 999) / 1000);
    int n = ::poll(&p, 1, ms);
    // Timeouts, poll errors and hang-ups without data all count as idle.
    if (n <= 0) return State::idle;
    if (p.revents & POLLIN) return State::readable;
    return State::idle;
}

std::vector<std::uint8_t> PtyLine::read_available() {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 512> chunk;
    for (;;) {
        ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        // Because the descriptor is non-blocking, the loop ends once the queue is empty, or on an
        // error, instead of waiting for more.
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    return bytes;
}

void PtyLine::write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // A full queue or an error ends the write, and the unsent bytes are lost.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

LineSettings PtyLine::master_settings() const {
    termios t{};
    // Falls back to the default LineSettings when the settings cannot be read; a speed missing
    // from the table reads as baud rate 0.
    if (::tcgetattr(fd_, &t) != 0) return {};
    return {baudrate_of(static_cast<unsigned>(cfgetospeed(&t))), (t.c_cflag & PARODD) != 0};
}

void PtyLine::reset_slave_settings(const LineSettings& settings) {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return;
    // Raw mode first, then IXON and parity enable are added back, with PARODD taken from the
    // settings.
    cfmakeraw(&t);
    t.c_iflag |= IXON;
    t.c_cflag |= CS8 | CREAD | CLOCAL | PARENB;
    if (settings.odd_parity) t.c_cflag |= PARODD;
    else t.c_cflag &= ~PARODD;
    // A rate with no speed constant keeps whatever speed the line already had.
    if (unsigned speed = speed_constant(settings.baudrate)) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    ::tcsetattr(fd_, TCSANOW, &t);
}

SlaveLink::SlaveLink(std::string path, const std::string& target) : path_(std::move(path)), target_(target) {
    struct stat st {};
    // lstat inspects an existing link itself rather than its target, so a dangling link is found
    // too.
    if (::lstat(path_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw core::IoError(path_ + " exists and is not a symbolic link; not replacing it");
    // Creating the link under a per-process temporary name and renaming it over the path replaces
    // a stale link in one step. The unlink clears a temporary left by an earlier process with the
    // same pid.
    std::string temporary = path_ + ".flashsim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) fail("cannot create link " + path_);
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        fail("cannot create link " + path_);
    }
}

SlaveLink::~SlaveLink() {
    std::array<char, 512> buffer{};
    ssize_t n = ::readlink(path_.c_str(), buffer.data(), buffer.size() - 1);
    // Removes the link only if it still names this target, so a link that now points elsewhere is
    // left in place.
    if (n > 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == target_) ::unlink(path_.c_str());
}

}  // namespace sim
