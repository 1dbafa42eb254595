// The standard Modbus serial-line diagnostics a slave keeps: the eight
// counters of function 8, the comm event counter (function 11) and the
// comm event log (function 12).
#pragma once
#include <cstdint>
#include <deque>

#include "sim/simulator.h"

namespace sim {

class CommDiagnostics {
public:
    DiagCounters counters;
    std::uint16_t event_count = 0;  // successful message completions
    std::uint16_t diagnostic_register = 0;
    bool listen_only = false;

    // Counter of sub-function 11..18; none for any other.
    std::optional<std::uint16_t> counter(std::uint16_t subfunction) const;
    void clear_counters();  // sub-function 10 and restart communication

    void receive_event(bool broadcast, bool com_error);
    // Exception code 0 for a normal reply.
    void send_event(std::uint8_t exception_code);
    void listen_only_event();
    void restart_event(bool clear_log);
    // Most recent first, at most 64.
    const std::deque<std::uint8_t>& events() const { return events_; }

private:
    void push(std::uint8_t event);
    std::deque<std::uint8_t> events_;
};

}  // namespace sim
