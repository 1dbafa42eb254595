/*
 * Answers Modbus RTU requests on behalf of a Device. handle() first drops garbled, oversized,
 * short or bad-CRC frames and frames for another address, updating the diagnostic counters and the
 * device's line errors. It then passes the PDU to dispatch(), which picks a handler by function
 * code. Each handler checks its PDU, acts on the device and returns the reply PDU; a
 * ModbusException from any of them becomes an exception reply. handle() then prefixes the address
 * and appends the CRC, or returns no frame.
 */
#include "sim/rtu_slave.h"

#include <algorithm>
#include <map>

#include "trov_modbus/crc16.h"

namespace sim {

namespace {

// A frame longer than this is counted as a character overrun and never parsed.
constexpr std::size_t max_frame = 256;
constexpr std::uint8_t mei_device_id = 14;
constexpr std::uint8_t conformity_regular_individual = 0x82;

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void put_word(Bytes& out, std::uint16_t word) {
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

void require(bool condition, std::uint8_t code = exception_code::illegal_value) {
    if (!condition) throw ModbusException{code};
}

// Objects a read-device-id code covers: 1 basic, 2 regular, 3 extended.
bool in_category(std::uint8_t code, std::uint8_t id) { return code == 1 ? id <= 2 : code == 2 ? id <= 0x7F : true; }

// Functions that do not count as a completed message for function 11.
bool counts_as_event(std::uint8_t function) { return function != 11; }

}  // namespace

RtuSlave::Answer RtuSlave::handle(const FrameAssembler::Frame& frame) {
    Answer answer;
    const Bytes& bytes = frame.bytes;
    auto& counters = diagnostics_.counters;
    if (frame.garbled) {
        ++counters.bus_com_error;
        device_.line_error(*frame.garbled);
        return answer;
    }
    if (bytes.size() > max_frame) {
        ++counters.char_overrun;
        device_.line_error(LineError::overrun);
        return answer;
    }
    if (bytes.size() < 4) return answer;  // line noise
    if (!trov_modbus::crc16_valid(bytes)) {
        ++counters.bus_com_error;
        device_.line_error(LineError::crc);
        return answer;
    }
    ++counters.bus_message;
    bool broadcast = bytes[0] == 0;
    if (!broadcast && bytes[0] != device_.address()) return answer;

    answer.addressed = true;
    ++counters.server_message;
    diagnostics_.receive_event(broadcast, false);
    // The PDU starts at the function code and leaves out the address byte and the two CRC bytes.
    Pdu pdu(bytes.data() + 1, bytes.size() - 3);
    std::optional<Bytes> reply;
    try {
        reply = dispatch(pdu, broadcast, answer.outcome);
        // The event count grows only for requests that got a normal reply; an exception reply does
        // not count.
        if (reply && counts_as_event(pdu[0])) ++diagnostics_.event_count;
        if (reply) diagnostics_.send_event(0);
    } catch (const ModbusException& refused) {
        ++counters.server_exception;
        diagnostics_.send_event(refused.code);
        // Exception reply: the function code with its high bit set, then the exception code.
        reply = Bytes{static_cast<std::uint8_t>(pdu[0] | 0x80), refused.code};
    }
    // Broadcasts, listen-only mode and handlers that clear the outcome's reply flag all leave the
    // bus silent, and each such case counts as no response.
    if (!reply || broadcast || !answer.outcome.reply) {
        ++counters.server_no_response;
        return answer;
    }
    Bytes out{bytes[0]};
    out.insert(out.end(), reply->begin(), reply->end());
    trov_modbus::append_crc16(out);
    answer.frame = std::move(out);
    return answer;
}

std::optional<Bytes> RtuSlave::dispatch(Pdu pdu, bool broadcast, Outcome& outcome) {
    using Handler = Bytes (RtuSlave::*)(Pdu, Outcome&);
    // clang-format off
    static const std::map<std::uint8_t, Handler> handlers = {
        {3, &RtuSlave::read_holding_registers},   {5, &RtuSlave::write_single_coil},
        {6, &RtuSlave::write_single_register},    {11, &RtuSlave::comm_event_counter},
        {12, &RtuSlave::comm_event_log},          {16, &RtuSlave::write_multiple_registers},
        {17, &RtuSlave::report_server_id},        {43, &RtuSlave::read_device_identification},
    };
    // clang-format on
    std::uint8_t function = pdu[0];
    // Only a restart (function 8, sub-function 1) gets through listen-only mode, and it is also
    // accepted as a broadcast.
    bool restart_request = function == 8 && pdu.size() >= 3 && word_at(pdu, 1) == 1;
    if (diagnostics_.listen_only && !restart_request) return std::nullopt;
    // Broadcasts are acted on only for writes 5, 6 and 16; handle() then sends nothing back.
    if (broadcast && function != 5 && function != 6 && function != 16 && !restart_request) return std::nullopt;
    // Function 8 is handled outside the table because it may return no reply.
    if (function == 8) return diagnostics_request(pdu, outcome);
    auto handler = handlers.find(function);
    if (handler == handlers.end()) throw ModbusException{exception_code::illegal_function};
    return (this->*handler->second)(pdu, outcome);
}

void RtuSlave::require_length(bool matches) {
    if (matches) return;
    device_.line_error(LineError::frame_format);
    throw ModbusException{exception_code::illegal_value};
}

Bytes RtuSlave::read_holding_registers(Pdu pdu, Outcome&) {
    require_length(pdu.size() == 5);
    std::uint16_t address = word_at(pdu, 1);
    std::uint16_t count = word_at(pdu, 3);
    // The address check is done in int: 0xFFFF with a count of 2 gives 0x10001 and is refused as
    // an illegal address instead of wrapping.
    require(count >= 1 && count <= 125);
    require(address + count <= 0x10000, exception_code::illegal_address);
    auto words = device_.read_holding(address, count);
    Bytes out{3, static_cast<std::uint8_t>(2 * count)};
    for (auto w : words) put_word(out, w);
    return out;
}

Bytes RtuSlave::write_single_coil(Pdu pdu, Outcome& outcome) {
    require_length(pdu.size() == 5);
    // The write filter is not asked for coils; the reply echoes the request.
    device_.write_coil(word_at(pdu, 1), word_at(pdu, 3), outcome);
    return Bytes(pdu.begin(), pdu.end());
}

Bytes RtuSlave::write_single_register(Pdu pdu, Outcome& outcome) {
    require_length(pdu.size() == 5);
    std::uint16_t value = word_at(pdu, 3);
    // A dropped write still echoes the request, so the master sees it acknowledged.
    if (!dropped()) device_.write_holding(word_at(pdu, 1), std::span(&value, 1), outcome);
    return Bytes(pdu.begin(), pdu.end());
}

Bytes RtuSlave::write_multiple_registers(Pdu pdu, Outcome& outcome) {
    // This first check makes pdu[5] readable before it is used.
    require_length(pdu.size() >= 6);
    std::uint16_t address = word_at(pdu, 1);
    std::uint16_t count = word_at(pdu, 3);
    // The byte count must be twice the quantity and match the bytes present: 2 registers need byte
    // count 4 and a 10-byte PDU.
    require_length(pdu[5] == 2 * count && pdu.size() == 6u + pdu[5]);
    require(count >= 1 && count <= 123);
    require(address + count <= 0x10000, exception_code::illegal_address);
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(word_at(pdu, 6 + 2 * i));
    if (!dropped()) device_.write_holding(address, values, outcome);
    return Bytes(pdu.begin(), pdu.begin() + 5);
}

std::optional<Bytes> RtuSlave::diagnostics_request(Pdu pdu, Outcome&) {
    require_length(pdu.size() == 5);
    std::uint16_t subfunction = word_at(pdu, 1);
    std::uint16_t data = word_at(pdu, 3);
    Bytes echo(pdu.begin(), pdu.end());
    auto reply_with = [&](std::uint16_t word) {
        Bytes out{8};
        put_word(out, subfunction);
        put_word(out, word);
        return out;
    };
    switch (subfunction) {
        case 0: return echo;
        case 1: {
            // Restart takes data 0 or 0xFF00; only 0xFF00 passes true to restart_event.
            require(data == 0 || data == 0xFF00);
            bool was_listening_only = diagnostics_.listen_only;
            diagnostics_.clear_counters();
            diagnostics_.listen_only = false;
            diagnostics_.restart_event(data == 0xFF00);
            // Restart leaves listen-only mode, but the request that does so gets no reply.
            if (was_listening_only) return std::nullopt;
            return echo;
        }
        case 2: require(data == 0); return reply_with(diagnostics_.diagnostic_register);
        case 4:
            require(data == 0);
            diagnostics_.listen_only = true;
            diagnostics_.listen_only_event();
            return std::nullopt;
        case 10:
            require(data == 0);
            diagnostics_.clear_counters();
            return echo;
        case 20:
            require(data == 0);
            diagnostics_.counters.char_overrun = 0;
            return echo;
        default: break;
    }
    // Any other sub-function is a counter query; the lookup comes before the data check, so an
    // unknown sub-function is an illegal function whatever its data.
    auto counter = diagnostics_.counter(subfunction);
    if (!counter) throw ModbusException{exception_code::illegal_function};
    require(data == 0);
    return reply_with(*counter);
}

Bytes RtuSlave::comm_event_counter(Pdu pdu, Outcome&) {
    require_length(pdu.size() == 1);
    Bytes out{11};
    put_word(out, 0);  // not busy
    put_word(out, diagnostics_.event_count);
    return out;
}

Bytes RtuSlave::comm_event_log(Pdu pdu, Outcome&) {
    require_length(pdu.size() == 1);
    const auto& events = diagnostics_.events();
    // The byte count covers the status word, event count and message count (6 bytes) plus one byte
    // per logged event.
    Bytes out{12, static_cast<std::uint8_t>(6 + events.size())};
    put_word(out, 0);
    put_word(out, diagnostics_.event_count);
    put_word(out, diagnostics_.counters.bus_message);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

Bytes RtuSlave::report_server_id(Pdu pdu, Outcome&) {
    require_length(pdu.size() == 1);
    std::string id = device_.server_id();
    // The byte count includes the run indicator byte that follows the id text.
    Bytes out{17, static_cast<std::uint8_t>(id.size() + 1)};
    out.insert(out.end(), id.begin(), id.end());
    out.push_back(0xFF);  // running
    return out;
}

Bytes RtuSlave::read_device_identification(Pdu pdu, Outcome&) {
    require_length(pdu.size() == 4);
    // Only MEI type 14 is served; any other type is an illegal function.
    if (pdu[1] != mei_device_id) throw ModbusException{exception_code::illegal_function};
    std::uint8_t code = pdu[2];
    std::uint8_t object_id = pdu[3];
    require(code >= 1 && code <= 4);
    IdentityObjects objects = device_.identification();
    auto has = [&](std::uint8_t id) {
        return std::any_of(objects.begin(), objects.end(), [&](const auto& o) { return o.first == id; });
    };
    IdentityObjects chosen;
    if (code == 4) {
        // Code 4 asks for exactly one object, which must exist, else illegal address.
        require(has(object_id), exception_code::illegal_address);
        std::copy_if(objects.begin(), objects.end(), std::back_inserter(chosen),
                     [&](const auto& o) { return o.first == object_id; });
    } else {
        // Codes 1 to 3 start at the requested object if the device has it within the category,
        // else at 0; code 1 with object 5 starts at 0 and lists only objects up to 2.
        std::uint8_t start = has(object_id) && in_category(code, object_id) ? object_id : 0;
        std::copy_if(objects.begin(), objects.end(), std::back_inserter(chosen),
                     [&](const auto& o) { return o.first >= start && in_category(code, o.first); });
    }
    // All chosen objects go in one reply, with more-follows and next-object both 0.
    Bytes out{
        43, mei_device_id, code, conformity_regular_individual, 0x00, 0x00, static_cast<std::uint8_t>(chosen.size())};
    for (const auto& [id, text] : chosen) {
        out.push_back(id);
        out.push_back(static_cast<std::uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

}  // namespace sim
