/*
 * Runs a fake port on a virtual clock, now_. Each write is logged with the settings in force, pops
 * one scripted reply, and schedules that reply's chunks relative to the moment of the write. Reads
 * take timestamped bytes from a queue sorted by time and move the clock forward to each byte or to
 * the time-out. Setting changes, RTS changes and drains are logged with their times. Scripted
 * faults for open and write fire once; those for RTS and kernel RS-485 fire on every call.
 */
#include "trov_modbus/testing/scripted_port.h"

#include "trov_modbus/crc16.h"
#include "trov_modbus/errors.h"

#include <algorithm>

namespace trov_modbus::testing {

Bytes with_crc(Bytes bytes) {
    append_crc16(bytes);
    return bytes;
}

// The whole reply arrives at once, with no delay after the write.
void ScriptedPort::reply(Bytes bytes) { reply(std::vector<Chunk>{{0, std::move(bytes)}}); }

void ScriptedPort::reply(std::vector<Chunk> chunks) { replies_.push_back(std::move(chunks)); }

// An empty entry still uses up one write, so that request gets no answer.
void ScriptedPort::silence() { replies_.push_back({}); }

void ScriptedPort::inject(Bytes bytes, double delay) { schedule(bytes, now_ + delay); }

void ScriptedPort::schedule(const Bytes& bytes, double at) {
    // upper_bound keeps the queue sorted and places bytes due at the same moment after those
    // already queued, so bytes keep the order they were scheduled in.
    auto pos =
        std::upper_bound(incoming_.begin(), incoming_.end(), at, [](double t, const Arrival& a) { return t < a.time; });
    std::vector<Arrival> arrivals;
    for (std::uint8_t b : bytes) arrivals.push_back({at, b});
    incoming_.insert(pos, arrivals.begin(), arrivals.end());
}

void ScriptedPort::require_open() const {
    if (!open_) throw SerialPortError("Attempting to use a port that is not open");
}

void ScriptedPort::open() {
    if (!name_) throw SerialPortError("Port must be configured before it can be used.");
    if (open_error_) {
        const std::string message = *open_error_;
        open_error_.reset();
        throw SerialPortError(message);
    }
    open_ = true;
}

void ScriptedPort::set_baudrate(long baudrate) {
    baudrate_ = baudrate;
    settings_.push_back({now_, parity_, baudrate_});
}

void ScriptedPort::set_parity(Parity parity) {
    parity_ = parity;
    settings_.push_back({now_, parity_, baudrate_});
}

Bytes ScriptedPort::read(std::size_t count) {
    require_open();
    const double start = now_;
    const double deadline = now_ + timeout_;
    Bytes out;
    // Bytes due after the deadline stay queued for a later read.
    while (out.size() < count && !incoming_.empty() && incoming_.front().time <= deadline) {
        // max keeps the clock from running back when a byte arrived before the call.
        now_ = std::max(now_, incoming_.front().time);
        out.push_back(incoming_.front().byte);
        incoming_.pop_front();
    }
    // A short read costs the full time-out: with timeout 0.1 and the clock at 2.0, an empty queue
    // moves the clock to 2.1.
    if (out.size() < count) now_ = std::max(now_, deadline);
    read_wait_total_ += now_ - start;
    return out;
}

std::size_t ScriptedPort::in_waiting() {
    require_open();
    // Counts only bytes whose time has come.
    return static_cast<std::size_t>(
        std::count_if(incoming_.begin(), incoming_.end(), [this](const Arrival& a) { return a.time <= now_; }));
}

void ScriptedPort::reset_input_buffer() {
    require_open();
    while (!incoming_.empty() && incoming_.front().time <= now_) incoming_.pop_front();
}

void ScriptedPort::write(const Bytes& bytes) {
    require_open();
    if (write_error_) {
        const std::string message = *write_error_;
        write_error_.reset();
        throw SerialPortError(message);
    }
    writes_.push_back({bytes, parity_, baudrate_, timeout_, now_});
    line_.push_back({LineEvent::Act::write, now_});
    // Counts a start bit, 8 data bits, parity and a stop bit per byte: 10 bytes at 9600 baud keep
    // the line busy 110/9600 s, about 11.5 ms.
    constexpr double bits_per_byte = 11.0;
    // A write made while the line is still busy ends after the earlier one, so busy periods queue
    // up.
    line_busy_until_ = std::max(line_busy_until_, now_) +
                       static_cast<double>(bytes.size()) * bits_per_byte / static_cast<double>(baudrate_);
    if (replies_.empty()) return;
    // Reply chunks count from the write, not from the moment the bytes leave the line.
    for (const Chunk& chunk : replies_.front()) schedule(chunk.bytes, now_ + chunk.delay);
    replies_.pop_front();
}

void ScriptedPort::drain() {
    require_open();
    // The clock jumps to the end of the last write's transmission, or stays put if the line is
    // already idle.
    now_ = std::max(now_, line_busy_until_);
    line_.push_back({LineEvent::Act::drained, now_});
}

void ScriptedPort::set_rts(bool on) {
    require_open();
    // Unlike a write error, this error stays set, so every later call fails too.
    if (rts_error_) throw SerialPortError(*rts_error_);
    rts_ = on;
    line_.push_back({on ? LineEvent::Act::rts_on : LineEvent::Act::rts_off, now_});
}

void ScriptedPort::set_kernel_rs485(long delay_before_us, long delay_after_us) {
    require_open();
    if (kernel_rs485_error_) throw SerialPortError(*kernel_rs485_error_);
    kernel_rs485_ = KernelRs485{delay_before_us, delay_after_us};
}

}  // namespace trov_modbus::testing
