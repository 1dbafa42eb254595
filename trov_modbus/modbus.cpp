#include "trov_modbus/modbus.h"

#include "trov_modbus/crc16.h"
#include "trov_modbus/decoders.h"
#include "trov_modbus/exception_codes.h"
#include "trov_modbus/request.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace trov_modbus {

namespace {

constexpr double bits_per_char = 11.0;  // start, 8 data, parity, stop
constexpr double line_fault_settle = 0.1;
constexpr std::size_t first_read = 5;
constexpr std::size_t max_rtu_frame = 256;
// Most extra bytes one reception reads after a frame before it gives up.
constexpr std::size_t max_extra_drain = 4 * max_rtu_frame;
constexpr std::size_t overflow_bytes = 260;

// Force single coil, write single register, force multiple coils, write
// multiple registers.
bool is_write_function(int instr) { return instr == 5 || instr == 6 || instr == 15 || instr == 16; }

const char* const extra_data_event = "Extra data received before T3.5 timeout";
const char* const late_reply_event = "Late reply discarded";

Parity parse_parity(const std::string& parity) {
    if (parity == "odd") return Parity::odd;
    if (parity == "even") return Parity::even;
    throw core::ValueError("parity parameter shall be \"odd\" or \"even\"");
}

// Bytes fast reception still reads after the first five, by function code;
// nullopt when the code gives no length (legacy reception takes over).
std::optional<std::size_t> fixed_remainder(const Bytes& head) {
    const std::uint8_t fc = head[1];
    if (fc == 7 || fc > 127) return 0;
    switch (fc) {
        case 3:
        case 4:
        case 12:
        case 17:
        case 23: return head[2];
        case 5:
        case 6:
        case 8:
        case 11:
        case 15:
        case 16: return 3;
        case 22: return 5;
        default: return std::nullopt;
    }
}

}  // namespace

Modbus::Modbus(std::optional<std::string> port, long baudrate, double timeout, const std::string& parity,
               double max_serial_latency, std::unique_ptr<SerialPort> serial)
    : port_(serial ? std::move(serial) : make_serial_port()),
      max_serial_latency_(max_serial_latency),
      default_timeout_(timeout),
      init_baudrate_(baudrate),
      feedback_([](const Feedback&) {}) {
    port_->set_name(port);
    set_timeout(timeout);
    set_parity(parity);
    set_baudrate(baudrate);
    if (port) port_->open();
}

Modbus::~Modbus() = default;

std::string Modbus::parity() const { return port_->parity() == Parity::odd ? "odd" : "even"; }

void Modbus::set_parity(const std::string& parity) { port_->set_parity(parse_parity(parity)); }

long Modbus::baudrate() const { return port_->baudrate(); }

void Modbus::set_baudrate(long baudrate) {
    if (baudrate <= 0) throw core::ValueError("Not a valid baudrate: " + std::to_string(baudrate));
    port_->set_baudrate(baudrate);
    const double char_time = bits_per_char / static_cast<double>(baudrate);
    t15_ = std::max(1.5 * char_time, max_serial_latency_);
    t35_ = std::max(3.5 * char_time, 2 * max_serial_latency_);
}

double Modbus::timeout() const { return port_->timeout(); }

void Modbus::set_timeout(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) throw core::ValueError("timeout parameter must be an integer");
    port_->set_timeout(seconds);
}

bool Modbus::is_open() const { return port_->is_open(); }

void Modbus::open(std::optional<std::string> port) {
    overdue_.reset();
    // Whatever speed a firmware run left behind, a port opens at the rate
    // the link was made with.
    if (!port_->is_open()) set_baudrate(init_baudrate_);
    port_->set_name(std::move(port));
    port_->open();
    try {
        prepare_direction(*port_, rs485_);
    } catch (...) {
        port_->close();
        throw;
    }
}

void Modbus::set_rs485(const Rs485Settings& settings) {
    check_rs485_delay(settings.delay_before_us, "RS-485 delay before sending");
    check_rs485_delay(settings.delay_after_us, "RS-485 delay after sending");
    rs485_ = settings;
}

void Modbus::close() {
    overdue_.reset();
    port_->close();
}

void Modbus::register_feedback_handler(FeedbackHandler handler) {
    feedback_ = handler ? std::move(handler) : [](const Feedback&) {};
}

void Modbus::report(std::optional<std::string> event, std::optional<Bytes> received) {
    const Feedback record{std::nullopt, std::move(event), std::move(received)};
    if (traffic_tap_) traffic_tap_(record);
    feedback_(record);
}

Exchange Modbus::request(const Request& req, const RequestOptions& opts, bool silence_is_answer) {
    if (in_flight_) throw LinkBusyError("Link busy: a request was begun while another is waiting for its reply");
    // Free again once the exchange is over: when this throws, or when the
    // caller has decoded (and reported) the reply.
    in_flight_ = true;
    std::shared_ptr<void> in_flight(nullptr, [this](void*) { in_flight_ = false; });
    validate_request(req, opts);
    if (write_guard_ && is_write_function(req.instr))
        write_guard_({req.instr, static_cast<int>(req.device_addr), req.reg_addr.value_or(0)});
    set_timeout(opts.timeout.value_or(default_timeout_));

    Bytes frame = assemble_request(req);
    const std::string hack = opts.hack.value_or("");
    if (hack == "add_one_byte") frame.push_back(0x55);
    if (hack == "add_two_bytes") frame.insert(frame.end(), {0x55, 0x56});
    if (hack == "miss_one_byte") frame.pop_back();
    std::uint16_t crc = crc16(frame);
    if (hack == "corrupt_crc") ++crc;
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    const Bytes as_built = frame;

    const int device_addr = static_cast<int>(req.device_addr);
    settle_overdue_reply(device_addr);

    const long baudrate_before = baudrate();
    if (hack == "bad_parity") set_parity("odd");
    if (hack == "bad_baudrate") set_baudrate(2 * baudrate_before);
    if (hack == "serial_overflow") frame.insert(frame.end(), overflow_bytes, 0xFF);

    // The line faults are undone even when the write fails, so that the
    // link is never left on a wrong setting.
    auto undo_line_fault = [&] {
        if (hack != "bad_parity" && hack != "bad_baudrate") return;
        port_->wait(line_fault_settle);
        if (hack == "bad_parity") set_parity("even");
        if (hack == "bad_baudrate") set_baudrate(baudrate_before);
    };
    try {
        send_frame(frame);
    } catch (...) {
        undo_line_fault();
        throw;
    }
    undo_line_fault();

    if (device_addr == 0) return {as_built, std::nullopt, std::move(in_flight)};
    answer_may_follow_ = false;
    std::optional<Bytes> reply;
    try {
        reply = receive_frame(opts.mode, silence_is_answer, frame.size());
        if (reply) frame_check(device_addr, req.instr, *reply);
    } catch (...) {
        note_overdue(device_addr);
        throw;
    }
    note_overdue(device_addr);
    return {as_built, std::move(reply), std::move(in_flight)};
}

void Modbus::note_overdue(int device_addr) {
    if (answer_may_follow_) answer_may_follow(device_addr);
}

void Modbus::answer_may_follow(int device_addr) { overdue_ = OverdueReply{device_addr, port_->now(), timeout()}; }

void Modbus::settle_overdue_reply(int device_addr) {
    const std::optional<OverdueReply> overdue = std::exchange(overdue_, std::nullopt);
    if (!overdue || overdue->device_addr != device_addr) return;
    const double left = overdue->expired_at + overdue->window - port_->now();
    drain_line(std::max(left, 0.0), late_reply_event);
}

void Modbus::send_frame(const Bytes& frame) {
    port_->reset_input_buffer();
    write_directed(*port_, rs485_, frame);
    const Feedback record{frame, std::nullopt, std::nullopt};
    if (traffic_tap_) traffic_tap_(record);
    feedback_(record);
}

Bytes Modbus::read_reply(std::size_t count) {
    Bytes got = read_allowing(count, line_time(count));
    if (got.size() < count) answer_may_follow_ = true;
    return got;
}

double Modbus::line_time(std::size_t bytes) const {
    return static_cast<double>(bytes) * bits_per_char / static_cast<double>(baudrate());
}

Bytes Modbus::read_allowing(std::size_t count, double on_the_line) {
    const double timeout = port_->timeout();
    port_->set_timeout(timeout + on_the_line);
    std::shared_ptr<void> restore(nullptr, [&](void*) { port_->set_timeout(timeout); });
    return port_->read(count);
}

std::optional<Bytes> Modbus::receive_frame(const std::string& mode, bool silence_is_answer, std::size_t request_bytes) {
    // write() returns once the port has taken the request, not once it has
    // left: a 64-register write spends 78 ms on the line at 19200 baud.
    const std::size_t still_leaving = rs485_.mode == Rs485Mode::rts ? 0 : request_bytes;
    Bytes frame = read_allowing(first_read, line_time(still_leaving + first_read));
    if (frame.empty() && silence_is_answer) return std::nullopt;
    if (frame.size() < first_read) answer_may_follow_ = true;
    if (frame.empty()) {
        report("No_response", Bytes{});
        throw NoResponseError("Empty frame");
    }
    if (frame.size() < first_read) {
        report("Frame_lenght_error", frame);
        throw InvalidResponseError("Frame lenght error");
    }
    return mode == "fast" ? fast_reception(std::move(frame)) : legacy_reception(std::move(frame));
}

Bytes Modbus::fast_reception(Bytes frame) {
    // Reads up to `count` more bytes; false when the line fell short.
    auto read_more = [&](std::size_t count) {
        const std::size_t room = max_rtu_frame - std::min(max_rtu_frame, frame.size());
        const std::size_t wanted = std::min(count, room);
        const Bytes more = read_reply(wanted);
        frame.insert(frame.end(), more.begin(), more.end());
        return more.size() == count;
    };

    if (frame[1] == 43 && frame[2] != 14) {
        // no length known beyond the MEI type: the frame is complete
    } else if (frame[1] == 43) {
        // Object lengths come from the device; the RTU frame limit caps what
        // is read, whatever they say.
        if (read_more(5)) {
            std::size_t pos = 8;
            for (int i = 0; i < frame[7]; ++i) {
                const std::size_t length = frame[pos + 1];
                if (!read_more(length + 2)) break;
                pos += length + 2;
            }
        }
    } else if (const auto remainder = fixed_remainder(frame)) {
        read_more(*remainder);
    } else {
        report("Received frame can't be decoded in fast mode, turn to legacy mode", std::nullopt);
        return legacy_reception(std::move(frame));
    }
    drain_line(t35_, extra_data_event);
    return frame;
}

Bytes Modbus::legacy_reception(Bytes frame) {
    // A device that never falls silent must not hold the program forever:
    // collection stops at the RTU frame limit and the rest is extra data.
    port_->wait(t15_);
    while (frame.size() < max_rtu_frame) {
        const std::size_t pending = port_->in_waiting();
        if (pending == 0) break;
        const Bytes more = port_->read(std::min(pending, max_rtu_frame - frame.size()));
        frame.insert(frame.end(), more.begin(), more.end());
        port_->wait(t15_);
    }
    if (frame.back() == 0xFF && !crc16_valid(frame)) {
        report("Extra 0xFF byte error", frame);
        frame.pop_back();
    }
    drain_line(t35_ - t15_, extra_data_event);
    return frame;
}

void Modbus::drain_line(double first_wait, const char* event) {
    // Bounded for the same reason: what a babbling device sends beyond this
    // is thrown away by the next request's input discard.
    port_->wait(first_wait);
    std::size_t drained = 0;
    while (drained < max_extra_drain) {
        const std::size_t pending = port_->in_waiting();
        if (pending == 0) break;
        const Bytes extra = port_->read(std::min(pending, max_extra_drain - drained));
        drained += extra.size();
        report(event, extra);
        port_->wait(t35_);
    }
}

void Modbus::frame_check(int device_addr, int instr, const Bytes& frame) {
    if (!crc16_valid(frame)) {
        report("CRC_error", frame);
        throw InvalidResponseError("CRC error");
    }
    // A whole frame that answers another request: this one's may follow.
    if (frame[0] != device_addr || (frame[1] & 0x7F) != instr) answer_may_follow_ = true;
    if (frame[0] != device_addr) {
        report("Unexpected_content", frame);
        throw InvalidResponseError("Modbus device address does not matchExpected: " + std::to_string(device_addr) +
                                   ", Received: " + std::to_string(frame[0]));
    }
    if ((frame[1] & 0x7F) != instr) {
        report("Unexpected_content", frame);
        throw InvalidResponseError("Returned instruction does not matchExpected: " + std::to_string(instr) +
                                   ", Received: " + std::to_string(frame[1]));
    }
    if (frame[1] & 0x80) {
        report("Modbus Exception", frame);
        throw_exception_reply(frame[2]);
    }
}

}  // namespace trov_modbus
