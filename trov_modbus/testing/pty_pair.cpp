/*
 * Opens a pseudo-terminal pair, keeps both descriptors open, and sets the slave side raw so bytes
 * pass through unchanged. An optional symbolic link to the slave lasts as long as the pair. Each
 * step that fails throws core::IoError with errno's text.
 */
#include "trov_modbus/testing/pty_pair.h"

#include "core/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace trov_modbus::testing {

namespace {

// Reads errno when it throws, so it must be called straight after the failing call.
[[noreturn]] void fail(const std::string& what) { throw core::IoError(what + ": " + std::strerror(errno)); }

}  // namespace

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    // Both calls must succeed before the slave side can be opened.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname");
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open " + slave_path_);
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) fail("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) fail("tcsetattr");
}

PtyPair::~PtyPair() {
    // Removes the link first, then closes the slave, then the master.
    if (!link_path_.empty()) ::unlink(link_path_.c_str());
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

const std::string& PtyPair::link(const std::string& link_path) {
    ::unlink(link_path.c_str());
    if (::symlink(slave_path_.c_str(), link_path.c_str()) != 0) fail("symlink " + link_path);
    link_path_ = link_path;
    return link_path_;
}

}  // namespace trov_modbus::testing
