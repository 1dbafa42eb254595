// A SerialPort for exact byte-level tests: a virtual clock, scripted replies
// and a record of everything written. Nothing sleeps, so tests of time-outs
// and silent intervals run in microseconds.
//
//   auto port = std::make_unique<ScriptedPort>();
//   ScriptedPort& line = *port;
//   Modbus link(std::nullopt, 19200, 0.1, "even", 0.001, std::move(port));
//   link.open("scripted");
//   line.reply(with_crc({1, 3, 2, 0, 7}));
//   link.read_register(1, 0);   // == 7; line.writes()[0].bytes is the request
#pragma once
#include "trov_modbus/serial_port.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace trov_modbus::testing {

// `bytes` followed by its CRC, low byte first.
Bytes with_crc(Bytes bytes);

class ScriptedPort final : public SerialPort {
public:
    // Part of a reply, readable `delay` seconds after the write that started it.
    struct Chunk {
        double delay = 0;
        Bytes bytes;
    };
    // One write() as the line saw it.
    struct Write {
        Bytes bytes;
        Parity parity;
        long baudrate;
        double timeout;  // read time-out in force
        double time;     // virtual clock at the write
    };
    // One settings change, to check when faults were undone.
    struct Setting {
        double time;
        Parity parity;
        long baudrate;
    };

    // What happened on the line that a direction control cares for, in
    // order: RTS changes, writes and the moments the line had drained.
    struct LineEvent {
        enum class Act { rts_on, rts_off, write, drained };
        Act act;
        double time;
    };
    // What the kernel's RS-485 mode was given.
    struct KernelRs485 {
        long delay_before_us;
        long delay_after_us;
    };

    // Answers, in order, to the next writes. A write with no answer queued
    // gets silence.
    void reply(Bytes bytes);
    void reply(std::vector<Chunk> chunks);
    void silence();
    // Bytes that arrive unasked `delay` seconds from now.
    void inject(Bytes bytes, double delay = 0);
    // The next open() fails with this message.
    void fail_next_open(std::string message) { open_error_ = std::move(message); }
    // A port without RTS control, or without a kernel RS-485 mode: every
    // attempt fails with `message`.
    void refuse_rts(std::string message) { rts_error_ = std::move(message); }
    void refuse_kernel_rs485(std::string message) { kernel_rs485_error_ = std::move(message); }
    // The next write() fails with this message, nothing sent.
    void fail_next_write(std::string message) { write_error_ = std::move(message); }

    const std::vector<Write>& writes() const { return writes_; }
    const std::vector<Setting>& settings() const { return settings_; }
    const std::vector<LineEvent>& line() const { return line_; }
    bool rts() const { return rts_; }
    const std::optional<KernelRs485>& kernel_rs485() const { return kernel_rs485_; }
    // Time spent waiting inside read() calls (time-outs included).
    double read_wait_total() const { return read_wait_total_; }
    std::size_t pending_replies() const { return replies_.size(); }

    void set_name(std::optional<std::string> name) override { name_ = std::move(name); }
    std::optional<std::string> name() const override { return name_; }
    void open() override;
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    void set_baudrate(long baudrate) override;
    long baudrate() const override { return baudrate_; }
    void set_parity(Parity parity) override;
    Parity parity() const override { return parity_; }
    void set_timeout(double seconds) override { timeout_ = seconds; }
    double timeout() const override { return timeout_; }
    Bytes read(std::size_t count) override;
    std::size_t in_waiting() override;
    void reset_input_buffer() override;
    // Bytes take their time on the line (11 bits each at the baud rate);
    // write() returns at once, drain() when the last one is out.
    void write(const Bytes& bytes) override;
    void drain() override;
    void set_rts(bool on) override;
    void set_kernel_rs485(long delay_before_us, long delay_after_us) override;
    void wait(double seconds) override { now_ += seconds; }
    double now() const override { return now_; }

private:
    struct Arrival {
        double time;
        std::uint8_t byte;
    };
    void schedule(const Bytes& bytes, double at);
    void require_open() const;

    std::optional<std::string> name_;
    bool open_ = false;
    std::optional<std::string> open_error_;
    long baudrate_ = 19200;
    Parity parity_ = Parity::even;
    double timeout_ = 0;
    double now_ = 0;
    double read_wait_total_ = 0;
    std::deque<std::vector<Chunk>> replies_;
    std::deque<Arrival> incoming_;  // ordered by time
    std::vector<Write> writes_;
    std::vector<Setting> settings_;
    std::vector<LineEvent> line_;
    double line_busy_until_ = 0;
    bool rts_ = false;
    std::optional<std::string> rts_error_;
    std::optional<std::string> kernel_rs485_error_;
    std::optional<std::string> write_error_;
    std::optional<KernelRs485> kernel_rs485_;
};

}  // namespace trov_modbus::testing
