#include "trov_modbus/qt_serial_port.h"

#include "trov_modbus/errors.h"
#include "trov_modbus/pty_reset.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__unix__)
#include <termios.h>
#include <unistd.h>
#endif

namespace trov_modbus {

namespace {

constexpr int write_timeout_ms = 5000;

QSerialPort::Parity to_qt(Parity p) { return p == Parity::odd ? QSerialPort::OddParity : QSerialPort::EvenParity; }

// Qt reports a port held by another program (its lock file, TIOCEXCL) as a
// permission error, even for root. Tell that apart from a real permission
// problem: if we may read and write the device, someone else has it.
bool held_by_another_program(const std::string& path) {
#if defined(__unix__)
    return ::access(path.c_str(), R_OK | W_OK) == 0;
#else
    (void)path;
    return true;
#endif
}

}  // namespace

QtSerialPort::QtSerialPort(std::optional<std::string> name) : name_(std::move(name)) {
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setParity(to_qt(parity_));
    port_.setBaudRate(static_cast<qint32>(baudrate_));
}

QtSerialPort::~QtSerialPort() { port_.close(); }

void QtSerialPort::set_name(std::optional<std::string> name) { name_ = std::move(name); }

void QtSerialPort::fail(const std::string& what) const {
    throw SerialPortError(what + ": " + port_.errorString().toStdString());
}

void QtSerialPort::open() {
    if (!name_) throw SerialPortError("Port must be configured before it can be used.");
    if (port_.isOpen()) throw SerialPortError("Port is already open.");
    port_.setPortName(QString::fromStdString(*name_));
    port_.setBaudRate(static_cast<qint32>(baudrate_));
    port_.setParity(to_qt(parity_));
    bool opened = false;
    {
        const PtyReset reset(*name_);
        opened = port_.open(QIODevice::ReadWrite);
    }
    if (opened) return;
    const std::string prefix = "could not open port " + *name_;
    if (port_.error() == QSerialPort::PermissionError && held_by_another_program(*name_))
        throw SerialPortError(prefix + ": port busy (another program has it open)");
    fail(prefix);
}

void QtSerialPort::close() { port_.close(); }

void QtSerialPort::set_baudrate(long baudrate) {
    // Asking a pty for settings it already has fails; ask only for changes.
    if (port_.isOpen() && baudrate == baudrate_) return;
    if (!port_.setBaudRate(static_cast<qint32>(baudrate))) fail("could not set baud rate " + std::to_string(baudrate));
    baudrate_ = baudrate;
}

void QtSerialPort::set_parity(Parity parity) {
    if (port_.isOpen() && parity == parity_) return;
    if (!port_.setParity(to_qt(parity))) fail("could not set parity");
    parity_ = parity;
}

void QtSerialPort::require_open() const {
    if (!port_.isOpen()) throw SerialPortError("Attempting to use a port that is not open");
}

// A device that vanished (USB adapter unplugged) shows as a resource error.
void QtSerialPort::check_line() {
    if (port_.error() != QSerialPort::ResourceError) return;
    port_.close();
    throw SerialPortError("lost port " + name_.value_or("") + " (device removed or disconnected)");
}

Bytes QtSerialPort::read(std::size_t count) {
    require_open();
    Bytes out;
    out.reserve(count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_);
    while (out.size() < count) {
        // waitForReadyRead() waits for new bytes even if some are buffered.
        if (const qint64 available = port_.bytesAvailable(); available > 0) {
            const auto take = std::min<qint64>(available, static_cast<qint64>(count - out.size()));
            const QByteArray chunk = port_.read(take);
            out.insert(out.end(), chunk.begin(), chunk.end());
            continue;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        if (!port_.waitForReadyRead(static_cast<int>(ms))) check_line();
    }
    return out;
}

std::size_t QtSerialPort::in_waiting() {
    require_open();
    port_.waitForReadyRead(0);  // moves what the kernel holds into Qt's buffer
    check_line();
    return static_cast<std::size_t>(port_.bytesAvailable());
}

void QtSerialPort::reset_input_buffer() {
    require_open();
    port_.clear(QSerialPort::Input);
}

void QtSerialPort::write(const Bytes& bytes) {
    require_open();
    const auto size = static_cast<qint64>(bytes.size());
    if (port_.write(reinterpret_cast<const char*>(bytes.data()), size) != size) fail("write failed");
    // Qt only buffers on write(); the bytes must leave now, so that a line
    // fault set for this frame (bad parity, bad baud rate) applies to it.
    while (port_.bytesToWrite() > 0)
        if (!port_.waitForBytesWritten(write_timeout_ms)) fail("write failed");
}

void QtSerialPort::drain() {
    require_open();
    while (port_.bytesToWrite() > 0)
        if (!port_.waitForBytesWritten(write_timeout_ms)) fail("write failed");
#if defined(__unix__)
    // Qt's buffer is empty; the kernel's and the UART's are not yet.
    ::tcdrain(static_cast<int>(port_.handle()));
#endif
}

void QtSerialPort::set_rts(bool on) {
    require_open();
    if (!port_.setRequestToSend(on)) fail("could not set RTS");
}

void QtSerialPort::set_kernel_rs485(long, long) {
    require_open();
    // Linux has the direct port, which offers it.
    throw SerialPortError("not offered by this port on this system");
}

void QtSerialPort::wait(double seconds) { waiter_.for_seconds(seconds); }

double QtSerialPort::now() const { return monotonic_seconds(); }

std::vector<PortInfo> list_ports() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString description = info.description().isEmpty() ? QStringLiteral("n/a") : info.description();
        ports.push_back({info.systemLocation().toStdString(), description.toStdString()});
    }
    return ports;
}

}  // namespace trov_modbus
