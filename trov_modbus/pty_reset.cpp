/*
 * On Unix, opens the path and, only when it is a pty slave whose settings can be read, turns IXON
 * on and holds the descriptor until destruction. A failed open, or any other device, leaves fd_ at
 * -1 with nothing changed. On other systems, construction and destruction do nothing.
 */
#include "trov_modbus/pty_reset.h"

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace trov_modbus {

#if defined(__unix__)

namespace {

// Linux: Unix98 pty slaves have majors 136 to 143.
bool is_pty_slave(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

}  // namespace

PtyReset::PtyReset(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;  // Qt's own open reports why
    termios tio{};
    if (!is_pty_slave(fd_) || ::tcgetattr(fd_, &tio) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    tio.c_iflag |= IXON;
    ::tcsetattr(fd_, TCSANOW, &tio);
}

PtyReset::~PtyReset() {
    if (fd_ >= 0) ::close(fd_);
}

#else

PtyReset::PtyReset(const std::string&) {}
PtyReset::~PtyReset() = default;

#endif

}  // namespace trov_modbus
