// The production SerialPort on POSIX systems: termios settings and poll()
// waits straight on the descriptor, with no buffer of its own between the
// kernel and the link. The link's reads and silent intervals are short
// enough (tens of microseconds at 460800 baud) that every layer above the
// kernel shows in its timing.
//
// A port whose device goes away (USB adapter unplugged, the far end of a
// pty closed) fails once with a SerialPortError naming it and is closed.
#pragma once
#include "trov_modbus/exact_wait.h"
#include "trov_modbus/serial_port.h"

#include <linux/serial.h>

namespace trov_modbus {

class PosixSerialPort final : public SerialPort {
public:
    explicit PosixSerialPort(std::optional<std::string> name = std::nullopt);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    void set_name(std::optional<std::string> name) override { name_ = std::move(name); }
    std::optional<std::string> name() const override { return name_; }
    // Exclusive: a port another program (or another link) holds is refused
    // as "port busy".
    void open() override;
    void close() override;
    bool is_open() const override { return fd_ >= 0; }

    void set_baudrate(long baudrate) override;
    long baudrate() const override { return baudrate_; }
    void set_parity(Parity parity) override;
    Parity parity() const override { return parity_; }
    void set_timeout(double seconds) override { timeout_ = seconds; }
    double timeout() const override { return timeout_; }

    Bytes read(std::size_t count) override;
    std::size_t in_waiting() override;
    void reset_input_buffer() override;
    void write(const Bytes& bytes) override;
    void drain() override;
    void set_rts(bool on) override;
    void set_kernel_rs485(long delay_before_us, long delay_after_us) override;
    void wait(double seconds) override;
    double now() const override;

private:
    void require_open() const;
    // Raw 8-bit line at the port's baud rate and parity; `prefix` names a failure.
    void configure(const std::string& prefix);
    // Applies baud rate and parity to the open descriptor; `what` names a failure.
    void apply_settings(long baudrate, Parity parity, const std::string& what);
    // Closes the port and throws the error that says it is gone.
    [[noreturn]] void lost();
    // An error of the descriptor: the device is gone, or `what` failed.
    [[noreturn]] void failed(const std::string& what, int error);
    // Waits up to `seconds` for `events`; false when the time ran out.
    bool poll_for(short events, double seconds);

    // Puts the port's RS-485 mode back as it was before this program set it.
    void restore_rs485();

    ExactWait waiter_;
    int fd_ = -1;
    std::optional<std::string> name_;
    long baudrate_ = 19200;
    Parity parity_ = Parity::even;
    double timeout_ = 0;
    // The kernel's RS-485 settings found before ours.
    std::optional<serial_rs485> rs485_before_;
};

}  // namespace trov_modbus
