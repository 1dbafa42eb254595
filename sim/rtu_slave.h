// Modbus RTU slave protocol over a simulated device: frame checks, address
// filter, broadcast, the function codes a master of this family uses, the
// standard diagnostics and the exception replies.
#pragma once
#include <functional>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/comm_diagnostics.h"
#include "sim/device.h"
#include "sim/rtu_framing.h"

namespace sim {

class RtuSlave {
public:
    explicit RtuSlave(Device& device) : device_(device) {}

    struct Answer {
        std::optional<Bytes> frame;  // complete reply with CRC; none: no reply
        Outcome outcome;
        bool addressed = false;  // the request was for this device (or broadcast)
    };
    Answer handle(const FrameAssembler::Frame& frame);

    // Asked before each register write that would be done: true drops it
    // (acknowledged, the old values kept).
    void set_write_filter(std::function<bool()> drop) { drop_write_ = std::move(drop); }

    CommDiagnostics& diagnostics() { return diagnostics_; }
    const CommDiagnostics& diagnostics() const { return diagnostics_; }

private:
    using Pdu = std::span<const std::uint8_t>;
    // Reply PDU for a request PDU; throws ModbusException to refuse.
    std::optional<Bytes> dispatch(Pdu pdu, bool broadcast, Outcome& outcome);

    // A request whose length does not fit its function: flagged, then refused.
    void require_length(bool matches);
    Bytes read_holding_registers(Pdu pdu, Outcome& outcome);
    Bytes write_single_coil(Pdu pdu, Outcome& outcome);
    Bytes write_single_register(Pdu pdu, Outcome& outcome);
    std::optional<Bytes> diagnostics_request(Pdu pdu, Outcome& outcome);
    Bytes comm_event_counter(Pdu pdu, Outcome& outcome);
    Bytes comm_event_log(Pdu pdu, Outcome& outcome);
    Bytes write_multiple_registers(Pdu pdu, Outcome& outcome);
    Bytes report_server_id(Pdu pdu, Outcome& outcome);
    Bytes read_device_identification(Pdu pdu, Outcome& outcome);

    bool dropped() const { return drop_write_ && drop_write_(); }

    Device& device_;
    CommDiagnostics diagnostics_;
    std::function<bool()> drop_write_;
};

}  // namespace sim
