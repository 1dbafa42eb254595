/*
 * Checks the layout of a reply for one function code, reports an event naming the outcome through
 * the caller's reporter, then returns the decoded values. Offsets count from the frame start:
 * address at 0, function at 1, payload from 2, and the CRC as the last two bytes. Most failures go
 * through reject, which reports the length-error or unexpected-content event with the reply and
 * then throws InvalidResponseError. The more-follows case in decode_instr_43 throws without
 * reporting.
 */
#include "trov_modbus/decoders.h"

#include "trov_modbus/errors.h"
#include "core/text.h"

#include <algorithm>
#include <array>

namespace trov_modbus {

namespace {

constexpr const char* frame_ok = "Frame_OK";
constexpr const char* length_error = "Frame_lenght_error";
constexpr const char* unexpected = "Unexpected_content";
constexpr std::size_t crc_size = 2;

// Big-endian word from bytes pos and pos + 1; callers check the length first.
std::uint16_t word_at(const Bytes& f, std::size_t pos) { return static_cast<std::uint16_t>(f[pos] << 8 | f[pos + 1]); }

[[noreturn]] void reject(const EventReporter& report, const char* event, const Bytes& reply,
                         const std::string& message) {
    report(event, reply);
    throw InvalidResponseError(message);
}

// A reply shorter than what the decoder reads is a length error.
void require_length(const Bytes& reply, std::size_t length, const EventReporter& report) {
    if (reply.size() < length) reject(report, length_error, reply, "Frame lenght error");
}

}  // namespace

std::vector<std::uint16_t> decode_instr_3_4(const Bytes& reply, long nb_reg, const EventReporter& report) {
    require_length(reply, 3, report);
    const std::size_t byte_count = reply[2];
    // For 2 registers, a 4-byte count gives 3 header bytes + 4 data + 2 CRC = 9 = 4 + 5.
    if (reply.size() != byte_count + 5) reject(report, length_error, reply, "Frame lenght error");
    // Length is tested before the count, so a truncated reply is a length error even when its
    // count is also wrong.
    if (static_cast<long>(byte_count) != 2 * nb_reg) reject(report, unexpected, reply, "Returned data lenght error");
    report(frame_ok, reply);
    std::vector<std::uint16_t> words;
    for (long i = 0; i < nb_reg; ++i) words.push_back(word_at(reply, 3 + 2 * static_cast<std::size_t>(i)));
    return words;
}

void decode_instr_5_6_16(const Bytes& reply, const Bytes& request, const EventReporter& report) {
    if (reply.size() != 8)
        reject(report, length_error, reply, "('Frame lenght error :', " + std::to_string(reply.size()) + ")");
    // Bytes 2 to 5 (address and value or quantity) must match the request; a request shorter than
    // 6 bytes counts as a mismatch.
    const bool echoed = request.size() >= 6 && std::equal(reply.begin() + 2, reply.begin() + 6, request.begin() + 2);
    if (!echoed) reject(report, unexpected, reply, "Returned content does not match");
    report(frame_ok, reply);
}

std::uint16_t decode_instr_8(const Bytes& reply, long subfunction, const EventReporter& report) {
    if (reply.size() != 8) reject(report, length_error, reply, "Frame lenght error");
    // The word at 2 must echo the subfunction; the result is the data word at 4.
    if (word_at(reply, 2) != subfunction) reject(report, unexpected, reply, "Returned sub-function error");
    report(frame_ok, reply);
    return word_at(reply, 4);
}

CommEventCounter decode_instr_11(const Bytes& reply, const EventReporter& report) {
    require_length(reply, 6 + crc_size, report);
    report(frame_ok, reply);
    return {word_at(reply, 2), word_at(reply, 4)};
}

CommEventLog decode_instr_12(const Bytes& reply, const EventReporter& report) {
    require_length(reply, 3, report);
    const std::size_t byte_count = reply[2];
    // The count must cover the three words at 3, 5 and 7; the events are the remaining byte_count
    // - 6 bytes from offset 9, so a count of 8 gives the 2 event bytes at 9 and 10.
    if (byte_count < 6) reject(report, length_error, reply, "Frame lenght error");
    require_length(reply, 3 + byte_count + crc_size, report);
    report(frame_ok, reply);
    CommEventLog log{word_at(reply, 3), word_at(reply, 5), word_at(reply, 7), {}};
    log.events.assign(reply.begin() + 9, reply.begin() + 9 + static_cast<std::ptrdiff_t>(byte_count - 6));
    return log;
}

ServerId decode_instr_17(const Bytes& reply, const EventReporter& report) {
    require_length(reply, 3, report);
    const std::size_t byte_count = reply[2];
    // The count covers the id and the run indicator status byte.
    if (byte_count < 1) reject(report, length_error, reply, "Frame lenght error");
    require_length(reply, 3 + byte_count + crc_size, report);
    // The run indicator is the last byte the count covers, at 3 + byte_count - 1: with a count of
    // 5 the id is bytes 3 to 6 and the indicator byte 7.
    const std::uint8_t run = reply[byte_count + 2];
    if (run != 0x00 && run != 0xFF)
        reject(report, unexpected, reply, "Unexpected value for run indicator status field");
    report(frame_ok, reply);
    return {core::latin1_to_utf8(reply.data() + 3, byte_count - 1), run == 0xFF ? "ON" : "OFF"};
}

std::optional<DeviceIdentification> decode_instr_43(const Bytes& reply, long idcode, const EventReporter& report) {
    constexpr std::array<std::uint8_t, 6> conformity_levels = {0x01, 0x02, 0x03, 0x81, 0x82, 0x83};
    require_length(reply, 3 + crc_size, report);
    // A byte 2 other than 14 yields no result and reports no event.
    if (reply[2] != 14) return std::nullopt;
    require_length(reply, 8 + crc_size, report);
    if (reply[3] != idcode) reject(report, unexpected, reply, "Returned idcode error");
    if (std::find(conformity_levels.begin(), conformity_levels.end(), reply[4]) == conformity_levels.end())
        reject(report, unexpected, reply, "Conformity level byte value is invalid");
    if (reply[5] != 0x00 && reply[5] != 0xFF) reject(report, unexpected, reply, "More follow byte value is invalid");
    // Unlike the other rejections, this one reports no event before throwing.
    if (reply[5] == 0xFF) throw InvalidResponseError("More follow option is not supported");
    if (reply[6] != 0) reject(report, unexpected, reply, "Next object id error");

    DeviceIdentification objects;
    const std::size_t end = reply.size() - crc_size;
    std::size_t pos = 8;
    // Byte 7 is the object count; each object is an id byte, a length byte, then that many value
    // bytes, so one at 8 with length 5 fills bytes 10 to 14 and the next starts at 15.
    for (int i = 0; i < reply[7]; ++i) {
        // Both the two-byte header and the value must end before the CRC.
        if (pos + 2 > end || pos + 2 + reply[pos + 1] > end) reject(report, length_error, reply, "Frame lenght error");
        const int id = reply[pos];
        const std::size_t length = reply[pos + 1];
        const std::uint8_t* value = reply.data() + pos + 2;
        // Ids with a known name are stored as text under that name, and the others as raw bytes
        // under their number.
        if (auto name = device_id_object_name(id)) objects.set(*name, core::latin1_to_utf8(value, length));
        else objects.set(id, Bytes(value, value + length));
        pos += length + 2;
    }
    report(frame_ok, reply);
    return objects;
}

}  // namespace trov_modbus
