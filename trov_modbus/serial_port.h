// The serial-port facility the link talks through. The production
// implementation is termios on Linux (posix_serial_port.h) and Qt SerialPort
// elsewhere (qt_serial_port.h); tests use a scripted in-memory port
// (trov_modbus/testing/scripted_port.h). Every failure is a SerialPortError;
// a port whose device went away closes itself and says so once.
#pragma once
#include "trov_modbus/bytes.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trov_modbus {

enum class Parity { even, odd };

struct PortInfo {
    std::string name;         // what open() takes, e.g. "/dev/ttyUSB0"
    std::string description;  // e.g. "USB-RS485 Cable"
};

// 8 data bits, 1 stop bit, odd or even parity. Settings may be changed while
// the port is open and take effect at once.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual void set_name(std::optional<std::string> name) = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    virtual void set_baudrate(long baudrate) = 0;
    virtual long baudrate() const = 0;
    virtual void set_parity(Parity parity) = 0;
    virtual Parity parity() const = 0;
    // Read time-out in seconds.
    virtual void set_timeout(double seconds) = 0;
    virtual double timeout() const = 0;

    // Up to `count` bytes; returns early once `count` bytes are in, else when
    // the read time-out has passed since the call.
    virtual Bytes read(std::size_t count) = 0;
    // Bytes received and not read yet.
    virtual std::size_t in_waiting() = 0;
    // Discards everything received and not read yet.
    virtual void reset_input_buffer() = 0;
    // Hands the bytes to the line; they have left the program on return.
    virtual void write(const Bytes& bytes) = 0;
    // Returns once every byte written has left the line.
    virtual void drain() = 0;
    // Sets the RTS line (on: asserted). A port without RTS control raises
    // a SerialPortError.
    virtual void set_rts(bool on) = 0;
    // Hands the RTS switching to the kernel's RS-485 mode: RTS on while
    // sending, the delays around it. Undone when the port closes. A port
    // without that mode raises a SerialPortError.
    virtual void set_kernel_rs485(long delay_before_us, long delay_after_us) = 0;
    // Lets `seconds` pass (silent intervals). Part of the port so that a
    // scripted port can run the link on a virtual clock.
    virtual void wait(double seconds) = 0;
    // Seconds on the clock wait() and the read time-out run on (monotonic;
    // only differences mean something).
    virtual double now() const = 0;
};

// Serial ports of the system with their descriptions (pseudo-terminals are
// not listed; they are opened by name).
std::vector<PortInfo> list_ports();

// The platform's production port, closed, named `name` if given.
std::unique_ptr<SerialPort> make_serial_port(std::optional<std::string> name = std::nullopt);

}  // namespace trov_modbus
