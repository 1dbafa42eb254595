/*
 * Checks a request's fields against Modbus limits and builds the frame's address, function code
 * and fields; the caller adds the CRC. validate_request runs its checks in a fixed order, so the
 * first bad field picks the message, and it looks at data only for functions 5, 6 and 16.
 * assemble_request then reads the same fields, uses defaults for absent optionals, and expects
 * data to hold the alternative its function code needs. A request that did not pass validation can
 * therefore produce cut bytes, or make std::get throw.
 */
#include "trov_modbus/request.h"

#include "core/errors.h"
#include "trov_modbus/modbus.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace trov_modbus {

namespace {

// The only fault names is_known_hack accepts; validate_request refuses any other hack option.
constexpr std::array<std::string_view, 7> known_hacks = {
    "bad_parity", "bad_baudrate", "serial_overflow", "corrupt_crc", "add_one_byte", "add_two_bytes", "miss_one_byte"};

// Sub-functions of function 8 that read or act with a zero data word.
constexpr std::array<long, 13> zero_data_subfunctions = {1, 2, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20};

// The limit for a function 16 list, whose frame keeps a byte count of two per word: 123 words give
// 246, which still fits in one byte.
constexpr std::size_t max_write_words = 123;

// Both ranges are inclusive: a word is 0..65535 and a byte is 0..255.
bool is_word(long v) { return v >= 0 && v <= 0xFFFF; }
bool is_byte(long v) { return v >= 0 && v <= 0xFF; }

// Every refusal in this file goes through here as core::ValueError, so callers catch one type.
[[noreturn]] void fail(const std::string& message) { throw core::ValueError(message); }

// Big-endian: 0x1234 goes out as 0x12 then 0x34. Bits above 16 are dropped, which is why words are
// range-checked first.
void put_word(Bytes& frame, long word) {
    frame.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// Accepts one word or a list of up to 123 words; an empty list passes.
void validate_data(const RequestData& data) {
    if (std::holds_alternative<std::monostate>(data)) fail("data = None");
    if (const auto* word = std::get_if<long>(&data)) {
        if (!is_word(*word)) fail("data = " + std::to_string(*word) + " is not in range(0, 65536)");
        return;
    }
    // Reached only when data is neither absent nor a single word, so this get always finds the
    // list.
    const auto& words = std::get<std::vector<long>>(data);
    if (words.size() > max_write_words) fail("Data lenght > 123");
    for (std::size_t i = 0; i < words.size(); ++i)
        if (!is_word(words[i]))
            fail("data[" + std::to_string(i) + "] = " + std::to_string(words[i]) + " thatis not in range(0, 65536)");
}

// The one-byte fields of function 43 would be cut to 8 bits on the wire
// without a word of warning; refuse them instead.
void validate_byte_field(const char* name, const std::optional<long>& v) {
    // An absent field is not checked; assemble_request supplies its default.
    if (v && !is_byte(*v)) fail(std::string(name) + " " + std::to_string(*v) + " is not in range(0, 256)");
}

// Functions 5 and 6 send one word and 16 sends a list; no other function reads data.
bool takes_data(int instr) { return instr == 5 || instr == 6 || instr == 16; }

long subfunction_data(const Request& req) {
    // With no sub-function, -1 matches neither rule below and ends in the unsupported error,
    // though assemble_request would write 0 as the sub-function.
    const long sub = req.subfunction.value_or(-1);
    // Sub-function 0 echoes a value; only query_data gives one, diag_read never.
    if (sub == 0 && req.value) return *req.value;
    // For example sub-function 10 sends 0, while 3 or 19 are refused.
    if (std::find(zero_data_subfunctions.begin(), zero_data_subfunctions.end(), sub) != zero_data_subfunctions.end())
        return 0;
    fail("Unsuported subfunction " + std::to_string(sub));
}

}  // namespace

bool is_known_hack(const std::string& hack) {
    return std::find(known_hacks.begin(), known_hacks.end(), hack) != known_hacks.end();
}

void validate_request(const Request& req, const RequestOptions& opts) {
    // 0 is the broadcast address and 1..247 are unit addresses.
    if (req.device_addr < 0 || req.device_addr > 247) fail("Modbus address shall be in [0..247]");
    // A broadcast gets no reply, so only the single writes 5 and 6 may use it.
    if (req.device_addr == 0 && req.instr != 5 && req.instr != 6)
        fail("Unsupported Modbus instruction " + std::to_string(req.instr) + " in broadcast");
    if (opts.mode != "legacy" && opts.mode != "fast") fail("Unsupported value " + opts.mode + " for mode parameter");
    if (opts.hack && !is_known_hack(*opts.hack)) fail("Unsupported value " + *opts.hack + " for hack parameter");
    if (req.reg_addr && !is_word(*req.reg_addr))
        fail("reg_addr " + std::to_string(*req.reg_addr) + " is not in range(0, 65536)");
    if (req.nb_reg && (*req.nb_reg < 1 || *req.nb_reg > 125))
        fail("quantity of registers " + std::to_string(*req.nb_reg) + " is not in  range(1, 126)");
    if (req.value && !is_word(*req.value)) fail("Value " + std::to_string(*req.value) + " is not in range(0, 65536)");
    // Data is checked only for the functions that send it; for other functions a stray value is
    // ignored.
    if (takes_data(req.instr)) validate_data(req.data);
    validate_byte_field("mei_type", req.mei_type);
    validate_byte_field("idcode", req.idcode);
    validate_byte_field("object_id", req.object_id);
}

Bytes assemble_request(const Request& req) {
    // Address and function code are cast to one byte each; validation keeps the address in 0..247.
    Bytes frame{static_cast<std::uint8_t>(req.device_addr), static_cast<std::uint8_t>(req.instr)};
    switch (req.instr) {
        case 3:
        case 4:
            put_word(frame, req.reg_addr.value_or(0));
            // Absent fields fall back to start address 0 and one register.
            put_word(frame, req.nb_reg.value_or(1));
            break;
        case 5:
        case 6:
            put_word(frame, req.reg_addr.value_or(0));
            // Expects data to hold one word, which validate_request checks for 5 and 6.
            put_word(frame, std::get<long>(req.data));
            break;
        case 8:
            put_word(frame, req.subfunction.value_or(0));
            put_word(frame, subfunction_data(req));
            break;
        case 11:
        case 12:
        // These functions have nothing after the function code.
        case 17: break;
        case 16: {
            const auto& words = std::get<std::vector<long>>(req.data);
            put_word(frame, req.reg_addr.value_or(0));
            // The register count as a word with a zero high byte. For example, three words at
            // 0x0010 for unit 1 give 01 10 00 10 00 03 06 and then the six data bytes.
            frame.push_back(0);
            frame.push_back(static_cast<std::uint8_t>(words.size()));
            frame.push_back(static_cast<std::uint8_t>(2 * words.size()));
            for (long w : words) put_word(frame, w);
            break;
        }
        case 43:
            // Absent fields fall back to MEI type 14, code 1 and object 0.
            frame.push_back(static_cast<std::uint8_t>(req.mei_type.value_or(14)));
            frame.push_back(static_cast<std::uint8_t>(req.idcode.value_or(1)));
            frame.push_back(static_cast<std::uint8_t>(req.object_id.value_or(0)));
            break;
        default: fail("Unsuported instruction: " + std::to_string(req.instr));
    }
    return frame;
}

}  // namespace trov_modbus
