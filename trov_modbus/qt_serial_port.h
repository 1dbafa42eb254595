// SerialPort on Qt SerialPort (QtCore only), the production port where
// there is no POSIX one. Works on real USB-RS485 adapters and on
// pseudo-terminals.
#pragma once
#include "trov_modbus/exact_wait.h"
#include "trov_modbus/serial_port.h"

#include <QSerialPort>

namespace trov_modbus {

// Every operation goes through port_. Baud rate and parity are kept beside it so that open() can
// push them to port_, and so that set_baudrate or set_parity can skip a request that changes
// nothing on an open port.
class QtSerialPort final : public SerialPort {
public:
    explicit QtSerialPort(std::optional<std::string> name = std::nullopt);
    ~QtSerialPort() override;

    void set_name(std::optional<std::string> name) override;
    std::optional<std::string> name() const override { return name_; }
    void open() override;
    void close() override;
    bool is_open() const override { return port_.isOpen(); }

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
    [[noreturn]] void fail(const std::string& what) const;
    void check_line();

    // Closed by the destructor and by close(); its error() is what check_line inspects for a
    // vanished device.
    QSerialPort port_;
    ExactWait waiter_;
    std::optional<std::string> name_;
    // Defaults given to port_ by the constructor and again by open().
    long baudrate_ = 19200;
    Parity parity_ = Parity::even;
    // Seconds read() may wait for the full count; 0 returns only bytes already buffered.
    double timeout_ = 0;
};

}  // namespace trov_modbus
