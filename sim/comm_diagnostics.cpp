/*
 * Keeps a simulated slave's diagnostic state. counter maps sub-functions 11 to 18 onto the
 * counters. clear_counters zeroes them along with the event counter and diagnostic register. Each
 * event method builds one byte and pushes it onto a log kept newest first.
 */
#include "sim/comm_diagnostics.h"

namespace sim {

namespace {
constexpr std::size_t log_size = 64;
}

std::optional<std::uint16_t> CommDiagnostics::counter(std::uint16_t subfunction) const {
    switch (subfunction) {
        case 11: return counters.bus_message;
        case 12: return counters.bus_com_error;
        case 13: return counters.server_exception;
        case 14: return counters.server_message;
        case 15: return counters.server_no_response;
        case 16: return counters.server_nak;
        case 17: return counters.server_busy;
        case 18: return counters.char_overrun;
        default: return std::nullopt;
    }
}

void CommDiagnostics::clear_counters() {
    counters = {};
    event_count = 0;
    diagnostic_register = 0;
}

void CommDiagnostics::push(std::uint8_t event) {
    events_.push_front(event);
    // Pushing at the front and trimming the back means the 65th entry drops the oldest.
    if (events_.size() > log_size) events_.pop_back();
}

void CommDiagnostics::receive_event(bool broadcast, bool com_error) {
    std::uint8_t event = 0x80;
    if (com_error) event |= 0x02;
    if (listen_only) event |= 0x20;
    if (broadcast) event |= 0x40;
    push(event);
}

void CommDiagnostics::send_event(std::uint8_t exception_code) {
    std::uint8_t event = 0x40;
    // Codes 1 to 3 share one bit, as do 5 and 6, while 4 and 7 each set their own. Code 0, or any
    // code above 7, leaves only 0x40 and the listen-only flag.
    if (exception_code >= 1 && exception_code <= 3) event |= 0x01;
    if (exception_code == 4) event |= 0x02;
    if (exception_code == 5 || exception_code == 6) event |= 0x04;
    if (exception_code == 7) event |= 0x08;
    if (listen_only) event |= 0x20;
    push(event);
}

void CommDiagnostics::listen_only_event() { push(0x04); }

void CommDiagnostics::restart_event(bool clear_log) {
    // With clear_log set, the restart entry becomes the log's only entry; otherwise it goes on top
    // of the old ones.
    if (clear_log) events_.clear();
    push(0x00);
}

}  // namespace sim
