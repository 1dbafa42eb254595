// The Modbus RTU master: serial settings, silent intervals, framing,
// reception, frame check and the public requests with their decoders.
// One link per program run, used from one thread; every request blocks until
// the reply is complete or the time-out has passed.
#pragma once
#include "trov_modbus/bytes.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/feedback.h"
#include "trov_modbus/records.h"
#include "trov_modbus/request_options.h"
#include "trov_modbus/rs485.h"
#include "trov_modbus/serial_port.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trov_modbus {

struct Request;
struct Exchange;

// A write about to be sent: its function code, the device's address and the
// first register or coil it writes.
struct WriteIntent {
    int function = 0;
    int device_addr = 0;
    long address = 0;
};

class Modbus {
public:
    // Without a port name the port stays closed. `serial` replaces the
    // production port (tests, simulator); it is configured like it.
    explicit Modbus(std::optional<std::string> port = std::nullopt, long baudrate = 19200, double timeout = 0.1,
                    const std::string& parity = "even", double max_serial_latency = 0.001,
                    std::unique_ptr<SerialPort> serial = nullptr);
    ~Modbus();
    Modbus(const Modbus&) = delete;
    Modbus& operator=(const Modbus&) = delete;

    // "odd" or "even"; anything else is a core::ValueError.
    std::string parity() const;
    void set_parity(const std::string& parity);
    // Changes the port at once and recomputes t15() and t35().
    long baudrate() const;
    void set_baudrate(long baudrate);
    // The port's read time-out in seconds.
    double timeout() const;
    void set_timeout(double seconds);
    bool is_open() const;
    // True from the moment a request is begun until its reply is checked (or
    // it failed). Handlers that run meanwhile (feedback, event processing)
    // must not begin another: it would be refused with LinkBusyError.
    bool busy() const { return in_flight_; }

    double t15() const { return t15_; }
    double t35() const { return t35_; }
    long init_baudrate() const { return init_baudrate_; }
    double default_timeout() const { return default_timeout_; }
    double max_serial_latency() const { return max_serial_latency_; }

    // Who switches the RS-485 driver; takes effect at the next open(). A
    // delay out of range is a core::ValueError.
    void set_rs485(const Rs485Settings& settings);
    const Rs485Settings& rs485() const { return rs485_; }

    // Opens at init_baudrate(), in the RS-485 direction mode chosen. Port
    // failures (no such port, busy, no name, a direction mode the port
    // refuses) are SerialPortError, and the port stays closed.
    void open(std::optional<std::string> port = std::nullopt);
    void close();

    // Exactly one handler at a time; feedback() lets a caller save and restore it.
    void register_feedback_handler(FeedbackHandler handler);
    const FeedbackHandler& feedback() const { return feedback_; }
    // A second observer of every feedback record, for traffic recordings.
    // Nobody swaps it for a while as the firmware loader does the feedback
    // handler, so a recording holds every frame. An empty tap removes it.
    void set_traffic_tap(FeedbackHandler tap) { traffic_tap_ = std::move(tap); }

    // Asked before every request that writes (functions 5, 6, 15 and 16),
    // once its arguments are valid and before anything is sent: it throws to
    // refuse the request, which then never reaches the line. Empty: every
    // write goes (the link alone, its tests, the simulator's own tools).
    using WriteGuard = std::function<void(const WriteIntent&)>;
    void set_write_guard(WriteGuard guard) { write_guard_ = std::move(guard); }

    // The caller found that the reply to its last request to `device_addr`
    // answered something else (an echo that does not match, for one): its
    // own answer may still be on its way. The next request to that device
    // lets the line fall silent first, as after a time-out.
    void answer_may_follow(int device_addr);

    // Function 3. nb_reg 1..125.
    std::vector<std::uint16_t> read_registers(int device_addr, long reg_addr, long nb_reg = 1,
                                              const RequestOptions& opts = {});
    std::uint16_t read_register(int device_addr, long reg_addr, const RequestOptions& opts = {});
    // Function 5. state "ON", "OFF" or "KEY" (sends f_key).
    void write_single_coil(int device_addr, long coil_addr, const std::string& state,
                           std::optional<long> f_key = std::nullopt, const RequestOptions& opts = {});
    // Function 6.
    void write_register(int device_addr, long reg_addr, long value, const RequestOptions& opts = {});
    // Function 16, at most 123 words.
    void write_registers(int device_addr, long reg_addr, const std::vector<long>& values,
                         const RequestOptions& opts = {});
    void write_registers(int device_addr, long reg_addr, const std::vector<std::uint16_t>& values,
                         const RequestOptions& opts = {});
    // Function 8, sub-function 0: returns the echoed word.
    std::uint16_t query_data(int device_addr, long value, const RequestOptions& opts = {});
    void restart_communication(int device_addr, const RequestOptions& opts = {});          // 8 / 1
    std::uint16_t return_diag_register(int device_addr, const RequestOptions& opts = {});  // 8 / 2
    // 8 / 4. A device in listen-only mode answers nothing, so silence is
    // success here; a reply that does come is checked as any other.
    void force_listen_only(int device_addr, const RequestOptions& opts = {});
    // Function 8, sub-function 1, 2, 4, 10, 11..18 or 20 with data word 0.
    std::uint16_t diag_read(int device_addr, long subfunction, const RequestOptions& opts = {});
    void clear_overrun(int device_addr, const RequestOptions& opts = {});  // 8 / 20
    // Function 43 / MEI 14. No result (nullopt) when the reply has another MEI type.
    std::optional<DeviceIdentification> read_device_id(int device_addr, int idcode = 1, int object_id = 0,
                                                       const RequestOptions& opts = {});
    CommEventCounter get_comm_event_counter(int device_addr, const RequestOptions& opts = {});  // 11
    CommEventLog get_comm_event_log(int device_addr, const RequestOptions& opts = {});          // 12
    ServerId report_server_id(int device_addr, const RequestOptions& opts = {});                // 17

private:
    // Validates, sends, receives and checks one exchange: the frame as built
    // and the checked reply (none for a broadcast: nothing is read; none
    // either when `silence_is_answer` and nothing came back).
    Exchange request(const Request& req, const RequestOptions& opts, bool silence_is_answer = false);
    void send_frame(const Bytes& frame);
    // None only for silence when `silence_is_answer`. `request_bytes` is the
    // length of the request just written, still on its way out unless the
    // direction control waited for the line to drain.
    std::optional<Bytes> receive_frame(const std::string& mode, bool silence_is_answer, std::size_t request_bytes);
    Bytes fast_reception(Bytes frame);
    Bytes legacy_reception(Bytes frame);
    // port read() that notes a read cut short by the time-out.
    Bytes read_reply(std::size_t count);
    // Seconds `bytes` characters take on the line at the present speed.
    double line_time(std::size_t bytes) const;
    // port read() allowed the reply time-out plus `on_the_line`: the time out
    // counts the device's silence, not the bytes' own time on the line.
    Bytes read_allowing(std::size_t count, double on_the_line);
    // Sets overdue_ when the reception found the answer may still follow.
    void note_overdue(int device_addr);
    // Reads and reports, as `event`, what arrives until the line has been
    // silent for t35 (the first silence may be longer).
    void drain_line(double first_wait, const char* event);
    // A reply that did not come in time (or a reply that answered another
    // request) leaves this request's answer possibly on its way; it must not
    // be taken for the answer to the next request to the same device. That
    // request first waits until the late request's own time-out has passed
    // once more since it expired, and drains the line.
    void settle_overdue_reply(int device_addr);
    void frame_check(int device_addr, int instr, const Bytes& frame);
    void report(std::optional<std::string> event, std::optional<Bytes> received);
    // report() as the decoders take it.
    std::function<void(const std::string&, const Bytes&)> reporter();

    std::unique_ptr<SerialPort> port_;
    double max_serial_latency_;
    double default_timeout_;
    long init_baudrate_;
    double t15_ = 0;
    double t35_ = 0;
    FeedbackHandler feedback_;
    FeedbackHandler traffic_tap_;
    WriteGuard write_guard_;
    Rs485Settings rs485_;

    struct OverdueReply {
        int device_addr;
        double expired_at;  // port clock
        double window;      // the late request's time-out
    };
    std::optional<OverdueReply> overdue_;
    bool answer_may_follow_ = false;  // during one reception
    bool in_flight_ = false;
};

}  // namespace trov_modbus
