// The public requests: thin fronts over the request core, one decoder each.
#include "trov_modbus/decoders.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/request.h"

namespace trov_modbus {

namespace {

// ON and OFF data words; any other data word in a function 5 frame makes it an unlock frame, whose
// key and CRC feedback_lines and hex_frame print as "**".
constexpr long coil_on = 0xFF00;
constexpr long coil_off = 0x0000;

// Sets only the device address and function code; every other Request field keeps its default
// until the caller fills it.
Request make(int device_addr, int instr) {
    Request req;
    req.device_addr = device_addr;
    req.instr = instr;
    return req;
}

// Function 8 carries its sub-function and a data word, zero unless given, as for query_data's echo
// value.
Request diagnostics(int device_addr, long subfunction, long value = 0) {
    Request req = make(device_addr, 8);
    req.subfunction = subfunction;
    req.value = value;
    return req;
}

}  // namespace

// Decoder events reach the traffic tap and the feedback handler through report(), as records with
// an event and received bytes but no sent bytes.
EventReporter Modbus::reporter() {
    return [this](const std::string& event, const Bytes& received) { report(event, received); };
}

std::vector<std::uint16_t> Modbus::read_registers(int device_addr, long reg_addr, long nb_reg,
                                                  const RequestOptions& opts) {
    Request req = make(device_addr, 3);
    req.reg_addr = reg_addr;
    req.nb_reg = nb_reg;
    // The Exchange holds the link's busy mark, so the link stays busy until `ex` goes out of
    // scope, after the decoder below has run and reported.
    const Exchange ex = request(req, opts);
    return decode_instr_3_4(*ex.reply, nb_reg, reporter());
}

std::uint16_t Modbus::read_register(int device_addr, long reg_addr, const RequestOptions& opts) {
    // A one-register read, so front() takes the single decoded word.
    return read_registers(device_addr, reg_addr, 1, opts).front();
}

void Modbus::write_single_coil(int device_addr, long coil_addr, const std::string& state, std::optional<long> f_key,
                               const RequestOptions& opts) {
    Request req = make(device_addr, 5);
    req.reg_addr = coil_addr;
    if (state == "ON") {
        req.data = coil_on;
    } else if (state == "OFF") {
        req.data = coil_off;
    } else if (state == "KEY") {
        if (!f_key) throw core::ValueError("f_key parameter is missing");
        req.data = *f_key;
    } else {
        throw core::ValueError("Unexpected value for state parameter");
    }
    const Exchange ex = request(req, opts);
    // A broadcast (device 0) reads nothing, so there is no reply to check; ex.sent is the frame as
    // built, without any serial_overflow padding, so the echo is compared with the request itself.
    if (ex.reply) decode_instr_5_6_16(*ex.reply, ex.sent, reporter());
}

void Modbus::write_register(int device_addr, long reg_addr, long value, const RequestOptions& opts) {
    Request req = make(device_addr, 6);
    req.reg_addr = reg_addr;
    req.data = value;
    const Exchange ex = request(req, opts);
    if (ex.reply) decode_instr_5_6_16(*ex.reply, ex.sent, reporter());
}

void Modbus::write_registers(int device_addr, long reg_addr, const std::vector<long>& values,
                             const RequestOptions& opts) {
    Request req = make(device_addr, 16);
    req.reg_addr = reg_addr;
    req.data = values;
    const Exchange ex = request(req, opts);
    decode_instr_5_6_16(*ex.reply, ex.sent, reporter());
}

void Modbus::write_registers(int device_addr, long reg_addr, const std::vector<std::uint16_t>& values,
                             const RequestOptions& opts) {
    // Widens each word to long and reuses the long overload.
    write_registers(device_addr, reg_addr, std::vector<long>(values.begin(), values.end()), opts);
}

std::uint16_t Modbus::query_data(int device_addr, long value, const RequestOptions& opts) {
    const Exchange ex = request(diagnostics(device_addr, 0, value), opts);
    return decode_instr_8(*ex.reply, 0, reporter());
}

std::uint16_t Modbus::diag_read(int device_addr, long subfunction, const RequestOptions& opts) {
    Request req = diagnostics(device_addr, subfunction);
    req.value.reset();  // sub-functions other than 0 always send a zero word
    const Exchange ex = request(req, opts);
    return decode_instr_8(*ex.reply, subfunction, reporter());
}

// The echoed word is read and checked, then dropped.
void Modbus::restart_communication(int device_addr, const RequestOptions& opts) { diag_read(device_addr, 1, opts); }

std::uint16_t Modbus::return_diag_register(int device_addr, const RequestOptions& opts) {
    return diag_read(device_addr, 2, opts);
}

void Modbus::force_listen_only(int device_addr, const RequestOptions& opts) {
    constexpr long listen_only = 4;
    Request req = diagnostics(device_addr, listen_only);
    req.value.reset();
    // With silence taken as the answer, an empty first read returns no reply instead of raising
    // NoResponseError; a reply shorter than five bytes still raises.
    const Exchange ex = request(req, opts, true);
    if (ex.reply) decode_instr_8(*ex.reply, listen_only, reporter());
}

void Modbus::clear_overrun(int device_addr, const RequestOptions& opts) { diag_read(device_addr, 20, opts); }

std::optional<DeviceIdentification> Modbus::read_device_id(int device_addr, int idcode, int object_id,
                                                           const RequestOptions& opts) {
    Request req = make(device_addr, 43);
    // MEI type 14 is the one whose objects fast reception measures; a reply with another MEI type
    // ends after its first five bytes.
    req.mei_type = 14;
    req.idcode = idcode;
    req.object_id = object_id;
    const Exchange ex = request(req, opts);
    return decode_instr_43(*ex.reply, idcode, reporter());
}

CommEventCounter Modbus::get_comm_event_counter(int device_addr, const RequestOptions& opts) {
    // Temporaries last to the end of the full expression, so the decoder runs while the link is
    // still busy.
    return decode_instr_11(*request(make(device_addr, 11), opts).reply, reporter());
}

CommEventLog Modbus::get_comm_event_log(int device_addr, const RequestOptions& opts) {
    return decode_instr_12(*request(make(device_addr, 12), opts).reply, reporter());
}

ServerId Modbus::report_server_id(int device_addr, const RequestOptions& opts) {
    return decode_instr_17(*request(make(device_addr, 17), opts).reply, reporter());
}

}  // namespace trov_modbus
