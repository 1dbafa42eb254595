// Reply decoders, one per function code. Each gets a reply that passed the
// frame check (CRC bytes still at its end), reports its outcome and returns
// the request's result or raises InvalidResponseError. Every field read is
// preceded by a length test: replies come from outside.
#pragma once
#include "trov_modbus/bytes.h"
#include "trov_modbus/records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trov_modbus {

using EventReporter = std::function<void(const std::string& event, const Bytes& received)>;

std::vector<std::uint16_t> decode_instr_3_4(const Bytes& reply, long nb_reg, const EventReporter& report);
// `request` is the frame as sent; its address and value fields must come back.
void decode_instr_5_6_16(const Bytes& reply, const Bytes& request, const EventReporter& report);
std::uint16_t decode_instr_8(const Bytes& reply, long subfunction, const EventReporter& report);
CommEventCounter decode_instr_11(const Bytes& reply, const EventReporter& report);
CommEventLog decode_instr_12(const Bytes& reply, const EventReporter& report);
ServerId decode_instr_17(const Bytes& reply, const EventReporter& report);
std::optional<DeviceIdentification> decode_instr_43(const Bytes& reply, long idcode, const EventReporter& report);

}  // namespace trov_modbus
