/*
 * Drives a serial line straight through a non-blocking descriptor. open() takes the device, locks
 * it and sets it up raw through configure() and apply_settings(), and every later call first
 * checks the descriptor with require_open(). Reads and writes loop on the descriptor and wait in
 * poll_for() when it has nothing to give or take. Errors go through failed(), which turns
 * device-gone errors into lost(), closing the port before throwing. Kernel RS-485 settings changed
 * by set_kernel_rs485() are saved and put back by close().
 */
#include "trov_modbus/posix_serial_port.h"

#include "trov_modbus/custom_baudrate.h"
#include "trov_modbus/errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace trov_modbus {

namespace {

// Seconds a whole write() may take, counted once from its start, not per chunk.
constexpr double write_timeout = 5.0;

// Rates that have a termios constant. Without B460800 only eleven entries are filled and the rest
// stay {0, 0}, which no positive rate matches.
const std::array<std::pair<long, speed_t>, 20> standard_rates = {{
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},
#if defined(B460800)
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
#endif
}};

// Linear search. A result of 0 marks a rate not in the table, which apply_settings then sets
// through set_custom_baudrate.
speed_t standard_speed(long baudrate) {
    for (const auto& [rate, speed] : standard_rates)
        if (rate == baudrate) return speed;
    return 0;
}

// Errors that mean the device behind the descriptor is no longer there.
bool device_gone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE; }

// Linux: Unix98 pty slaves have majors 136 to 143.
bool is_pty(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

// A pty drops PARENB, and the C library then reports a request that
// changes nothing else as EINVAL, although the line is as asked.
int set_line(int fd, const termios& wanted) {
    if (::tcsetattr(fd, TCSANOW, &wanted) == 0) return 0;
    const int error = errno;
    termios now{};
    if (error != EINVAL || !is_pty(fd) || ::tcgetattr(fd, &now) != 0) return error;
    const tcflag_t ignored = PARENB;
    const bool as_asked = (now.c_cflag & ~ignored) == (wanted.c_cflag & ~ignored) && now.c_iflag == wanted.c_iflag &&
                          now.c_lflag == wanted.c_lflag && ::cfgetospeed(&now) == ::cfgetospeed(&wanted);
    return as_asked ? 0 : error;
}

// Splits seconds into whole and nanosecond parts, e.g. 1.25 gives {1, 250000000}; poll_for clamps
// negatives to 0 before calling.
timespec to_timespec(double seconds) {
    const double whole = std::floor(seconds);
    return {static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
}

}  // namespace

PosixSerialPort::PosixSerialPort(std::optional<std::string> name) : name_(std::move(name)) {}

PosixSerialPort::~PosixSerialPort() { close(); }

void PosixSerialPort::open() {
    if (!name_) throw SerialPortError("Port must be configured before it can be used.");
    if (fd_ >= 0) throw SerialPortError("Port is already open.");
    const std::string prefix = "could not open port " + *name_;
    // O_NONBLOCK makes reads and writes return EAGAIN instead of blocking, so every wait goes
    // through poll_for with a deadline.
    const int fd = ::open(name_->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY) throw SerialPortError(prefix + ": port busy (another program has it open)");
        throw SerialPortError(prefix + ": " + std::strerror(error));
    }
    // The lock keeps out other links, even of a privileged user, whom the
    // terminal's exclusive mode lets through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw SerialPortError(prefix + ": port busy (another program has it open)");
    }
    if (!::isatty(fd)) {
        ::close(fd);
        throw SerialPortError(prefix + ": not a serial port");
    }
    ::ioctl(fd, TIOCEXCL);
    // fd_ is set before configure() because configure and apply_settings work on fd_. The catch
    // closes through close(), which returns at once if lost() already closed the port.
    fd_ = fd;
    try {
        configure(prefix);
    } catch (...) {
        close();
        throw;
    }
}

void PosixSerialPort::configure(const std::string& prefix) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) failed(prefix, errno);
    ::cfmakeraw(&tio);
    // One stop bit, no hardware flow control and, with CS8 below, eight data bits; CLOCAL ignores
    // the modem lines and CREAD enables the receiver.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // No XON/XOFF, so those byte values pass through as data.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN 0 an empty read returns 0, which must stay the sign of a
    // hang-up; with VMIN 1 and O_NONBLOCK it is EAGAIN.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (const int error = set_line(fd_, tio)) failed(prefix, error);
    // Speed and parity come from the stored fields, so a rate or parity set while closed takes
    // effect here. The flush after it drops whatever arrived before the line was set.
    apply_settings(baudrate_, parity_, prefix);
    ::tcflush(fd_, TCIOFLUSH);
}

void PosixSerialPort::close() {
    // A second call returns at once, so the destructor, lost() and open()'s catch can all call it.
    if (fd_ < 0) return;
    // RS-485 settings are put back while fd_ still names the device; exchange marks the port
    // closed before the descriptor is released.
    restore_rs485();
    ::ioctl(fd_, TIOCNXCL);
    ::close(std::exchange(fd_, -1));
}

void PosixSerialPort::lost() {
    close();
    throw SerialPortError("lost port " + name_.value_or("") + " (device removed or disconnected)");
}

void PosixSerialPort::failed(const std::string& what, int error) {
    // lost() throws, so the message below is only for errors that leave the device present.
    if (device_gone(error)) lost();
    throw SerialPortError(what + ": " + std::strerror(error));
}

void PosixSerialPort::apply_settings(long baudrate, Parity parity, const std::string& what) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) failed(what, errno);
    // PARENB is always set, so the line runs with even or odd parity only.
    tio.c_cflag |= PARENB;
    if (parity == Parity::odd) tio.c_cflag |= PARODD;
    else tio.c_cflag &= ~static_cast<tcflag_t>(PARODD);
    const speed_t speed = standard_speed(baudrate);
    if (speed != 0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (const int error = set_line(fd_, tio)) failed(what, error);
    // A rate outside the table goes through set_custom_baudrate after the rest of the line is set.
    // If it fails without setting errno, EINVAL is reported.
    if (speed == 0 && !set_custom_baudrate(fd_, baudrate)) failed(what, errno ? errno : EINVAL);
}

void PosixSerialPort::set_baudrate(long baudrate) {
    // While closed, only the field changes, to be applied by open(). If apply_settings throws,
    // baudrate_ keeps its old value.
    if (fd_ >= 0 && baudrate != baudrate_)
        apply_settings(baudrate, parity_, "could not set baud rate " + std::to_string(baudrate));
    baudrate_ = baudrate;
}

void PosixSerialPort::set_parity(Parity parity) {
    if (fd_ >= 0 && parity != parity_) apply_settings(baudrate_, parity, "could not set parity");
    parity_ = parity;
}

void PosixSerialPort::require_open() const {
    if (fd_ < 0) throw SerialPortError("Attempting to use a port that is not open");
}

bool PosixSerialPort::poll_for(short events, double seconds) {
    exact_timers();
    pollfd pfd{fd_, events, 0};
    // A negative time left becomes a zero wait, so the call only checks the present state.
    const timespec limit = to_timespec(std::max(seconds, 0.0));
    for (;;) {
        const int n = ::ppoll(&pfd, 1, &limit, nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed("serial port failure", errno);
        if (n == 0) return false;
        // Bytes still waiting are read before a hang-up is believed.
        if (pfd.revents & events) return true;
        // Only a hang-up or error without the asked-for event means the device is gone. Any other
        // wake returns true and the caller tries its read or write again.
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) lost();
        return true;
    }
}

Bytes PosixSerialPort::read(std::size_t count) {
    require_open();
    Bytes out(count);
    std::size_t got = 0;
    // The deadline covers the whole count. With timeout_ 0, one read is tried and the call returns
    // what the kernel already held.
    const double deadline = now() + timeout_;
    while (got < count) {
        // Read before looking at the clock: bytes that came in time are
        // taken even when this thread was late to look.
        const ssize_t n = ::read(fd_, out.data() + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) lost();  // end of file: the line hung up
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) failed("serial port failure", errno);
        const double left = deadline - now();
        // On time-out the bytes so far are returned, fewer than count. A count of 0 returns an
        // empty result without reading.
        if (left <= 0 || !poll_for(POLLIN, left)) break;
    }
    out.resize(got);
    return out;
}

std::size_t PosixSerialPort::in_waiting() {
    require_open();
    pollfd pfd{fd_, POLLIN, 0};
    // As in poll_for, a hang-up counts only when no input is pending; the zero timeout makes this
    // a check, not a wait.
    if (::poll(&pfd, 1, 0) > 0 && !(pfd.revents & POLLIN) && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) lost();
    int pending = 0;
    if (::ioctl(fd_, FIONREAD, &pending) != 0) failed("serial port failure", errno);
    // FIONREAD's count is clamped to 0 before the unsigned cast.
    return static_cast<std::size_t>(std::max(pending, 0));
}

void PosixSerialPort::reset_input_buffer() {
    require_open();
    if (::tcflush(fd_, TCIFLUSH) != 0) failed("serial port failure", errno);
}

void PosixSerialPort::write(const Bytes& bytes) {
    require_open();
    std::size_t done = 0;
    // One deadline for the whole buffer. Chunks accepted late still count, but once it passes,
    // poll_for gets a zero wait.
    const double deadline = now() + write_timeout;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) failed("write failed", errno);
        // A line that stays unwritable until the deadline throws without closing the port, unlike
        // lost().
        if (!poll_for(POLLOUT, deadline - now())) throw SerialPortError("write failed: the line takes no more bytes");
    }
}

void PosixSerialPort::drain() {
    require_open();
    // tcdrain blocks until the output has been sent, and it is repeated when a signal interrupts
    // it.
    while (::tcdrain(fd_) != 0)
        if (errno != EINTR) failed("serial port failure", errno);
}

void PosixSerialPort::set_rts(bool on) {
    require_open();
    const int bits = TIOCM_RTS;
    // TIOCMBIS sets the RTS bit and TIOCMBIC clears it.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        const int error = errno;
        if (device_gone(error)) lost();
        throw SerialPortError(std::strerror(error));
    }
}

namespace {

// The kernel counts its delays in whole milliseconds; a delay shorter than
// asked could cut the first or last byte, so it rounds up.
__u32 kernel_delay_ms(long microseconds) { return static_cast<__u32>((std::max(microseconds, 0L) + 999) / 1000); }

}  // namespace

void PosixSerialPort::set_kernel_rs485(long delay_before_us, long delay_after_us) {
    require_open();
    // The present settings are read first, so that close() can put them back.
    serial_rs485 before{};
    if (::ioctl(fd_, TIOCGRS485, &before) != 0) {
        const int error = errno;
        if (device_gone(error)) lost();
        throw SerialPortError(std::strerror(error));
    }
    serial_rs485 wanted{};
    wanted.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // e.g. 1500 µs gives (1500 + 999) / 1000 = 2 ms; 0 gives 0, and a negative delay is treated as
    // 0.
    wanted.delay_rts_before_send = kernel_delay_ms(delay_before_us);
    wanted.delay_rts_after_send = kernel_delay_ms(delay_after_us);
    if (::ioctl(fd_, TIOCSRS485, &wanted) != 0) {
        const int error = errno;
        if (device_gone(error)) lost();
        throw SerialPortError(std::strerror(error));
    }
    // Saved only after the set call succeeded, and before the check below, so a driver that drops
    // the mode still gets its old settings back on close().
    rs485_before_ = before;
    // A driver hands back what it took: one that drops the mode has none.
    if (!(wanted.flags & SER_RS485_ENABLED) || !(wanted.flags & SER_RS485_RTS_ON_SEND))
        throw SerialPortError("the driver does not keep RS-485 mode with RTS on send");
}

void PosixSerialPort::restore_rs485() {
    if (!rs485_before_) return;
    ::ioctl(fd_, TIOCSRS485, &*rs485_before_);
    rs485_before_.reset();
}

void PosixSerialPort::wait(double seconds) { waiter_.for_seconds(seconds); }

double PosixSerialPort::now() const { return monotonic_seconds(); }

}  // namespace trov_modbus
