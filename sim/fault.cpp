/*
 * Parses fault texts into Fault values, spoils one finished reply frame according to a fault, and
 * keeps a mutex-guarded queue of pending faults. A text goes through parse_fault into
 * FaultPlan::add. For each reply, FaultPlan::next hands out the first pending fault that is not
 * drop_write. take() spends that fault's count, rolls its probability, and turns `random` into a
 * concrete kind. The result then goes to spoil(). Register writes ask take_dropped_write instead,
 * so drop_write entries only ever spend their count on writes.
 */
#include "sim/fault.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>
#include <utility>

#include "core/errors.h"
#include "trov_modbus/crc16.h"

namespace sim {

namespace {

// Order matters here: the first eleven entries are the reply faults that `random` draws by index.
// fault_name and parse_fault both search this table from the top.
constexpr std::array<std::pair<const char*, FaultKind>, 13> fault_names = {{
    {"silent", FaultKind::silent},
    {"late", FaultKind::late},
    {"bad_crc", FaultKind::bad_crc},
    {"truncated", FaultKind::truncated},
    {"extra_bytes", FaultKind::extra_bytes},
    {"trailing_ff", FaultKind::trailing_ff},
    {"wrong_address", FaultKind::wrong_address},
    {"wrong_function", FaultKind::wrong_function},
    {"exception", FaultKind::exception},
    {"add_one_byte", FaultKind::add_one_byte},
    {"miss_one_byte", FaultKind::miss_one_byte},
    {"random", FaultKind::random},
    {"drop_write", FaultKind::drop_write},
}};
// What `random` draws from: every kind before it (the reply faults).
constexpr std::size_t concrete_kinds = 11;
// Index 11 must be `random`, so a draw from 0..10 can never yield `random` or drop_write.
static_assert(fault_names[concrete_kinds].second == FaultKind::random);

// A function code that a master does not expect but that frames the same way.
std::uint8_t other_function(std::uint8_t function) {
    // The paired codes swap with each other, for example 3 becomes 4 and 15 becomes 16. Any other
    // code flips its lowest bit, so 1 becomes 0 and 2 becomes 3.
    switch (function) {
        case 3: return 4;
        case 4: return 3;
        case 5: return 6;
        case 6: return 5;
        case 8: return 11;
        case 11: return 8;
        case 15: return 16;
        case 16: return 15;
        default: return function ^ 0x01;
    }
}

// The whole text must be consumed and the value must not be negative. "300" gives 300, while
// "30ms", "-1" and "" (as from a bare "count") throw.
long parse_number(const std::string& text, const std::string& fault_text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw core::ValueError("bad number \"" + text + "\" in fault \"" + fault_text + "\"");
    return value;
}

// The eof check rejects trailing text, so "0.25" gives 0.25 and "0.25x" throws. An empty text
// fails extraction and throws too.
double parse_probability(const std::string& text, const std::string& fault_text) {
    std::istringstream in(text);
    double value = -1;
    in >> value;
    if (!in || !in.eof() || value < 0 || value > 1)
        throw core::ValueError("probability \"" + text + "\" in fault \"" + fault_text + "\" is not in 0..1");
    return value;
}

// getline yields no empty piece after a trailing separator, so "a," splits into just "a". An empty
// text splits into nothing, and ",x" starts with an empty piece; parse_fault reports both as an
// empty fault.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);) pieces.push_back(piece);
    return pieces;
}

// Handles the value after '=' in the fault's name field. `random` keeps a delay so that a draw
// landing on `late` has one. An exception code of 0 is refused.
void set_argument(Fault& fault, const std::string& value, const std::string& fault_text) {
    switch (fault.kind) {
        case FaultKind::late:
        case FaultKind::random: fault.delay = std::chrono::milliseconds(parse_number(value, fault_text)); return;
        case FaultKind::truncated: fault.keep = static_cast<std::size_t>(parse_number(value, fault_text)); return;
        case FaultKind::exception: {
            long code = parse_number(value, fault_text);
            if (code < 1 || code > 255)
                throw core::ValueError("exception code in fault \"" + fault_text + "\" is not in 1..255");
            fault.exception_code = static_cast<std::uint8_t>(code);
            return;
        }
        default: throw core::ValueError("fault \"" + fault_name(fault.kind) + "\" takes no value");
    }
}

// Assumes the frame ends in a two-byte CRC. The old CRC is dropped and a fresh one is computed, so
// the altered frame still passes a CRC check.
void restamp_crc(Bytes& frame) {
    frame.resize(frame.size() - 2);
    trov_modbus::append_crc16(frame);
}

}  // namespace

// Returns "?" for a value the table does not list.
std::string fault_name(FaultKind kind) {
    for (const auto& [name, k] : fault_names)
        if (k == kind) return name;
    return "?";
}

// The text has the form name[=value] followed by optional ",count=N" and ",prob=P" fields, in any
// order. A later repeat of an option overrides an earlier one.
Fault parse_fault(const std::string& fault_text) {
    auto fields = split(fault_text, ',');
    if (fields.empty() || fields.front().empty()) throw core::ValueError("empty fault");
    Fault fault;
    auto head = fields.front();
    auto eq = head.find('=');
    std::string name = head.substr(0, eq);
    auto known = std::find_if(fault_names.begin(), fault_names.end(), [&](const auto& p) { return name == p.first; });
    if (known == fault_names.end()) throw core::ValueError("unknown fault \"" + name + "\"");
    fault.kind = known->second;
    if (eq != std::string::npos) set_argument(fault, head.substr(eq + 1), fault_text);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        auto option_eq = fields[i].find('=');
        std::string key = fields[i].substr(0, option_eq);
        std::string value = option_eq == std::string::npos ? "" : fields[i].substr(option_eq + 1);
        if (key == "count") {
            fault.count = static_cast<int>(parse_number(value, fault_text));
        } else if (key == "prob") {
            fault.probability = parse_probability(value, fault_text);
            // A probability given without any explicit count turns the one-shot default into
            // unlimited. So "silent,prob=0.25" goes on spoiling about a quarter of requests until
            // cleared, while "silent,prob=0.25,count=4" covers four requests.
            if (fault.count == 1 && fault_text.find("count=") == std::string::npos) fault.count = 0;
        } else {
            throw core::ValueError("unknown option \"" + key + "\" in fault \"" + fault_text + "\"");
        }
    }
    return fault;
}

// `silent` returns no frame. `random` and drop_write pass the frame through unchanged; every other
// kind alters the frame in place before it is moved out.
SpoiledReply spoil(const Fault& fault, Bytes frame) {
    SpoiledReply out;
    switch (fault.kind) {
        case FaultKind::silent: return out;
        case FaultKind::random: break;      // FaultPlan::next() draws the kind before this
        case FaultKind::drop_write: break;  // the write itself was dropped, the reply is sound
        case FaultKind::late: out.delay = fault.delay; break;
        case FaultKind::bad_crc: {
            // The CRC sits low byte first. Adding one wraps in 16 bits, so 0xFFFF becomes 0x0000.
            std::uint16_t crc = static_cast<std::uint16_t>(frame[frame.size() - 2] | (frame.back() << 8));
            crc = static_cast<std::uint16_t>(crc + 1);
            frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
            frame.back() = static_cast<std::uint8_t>(crc >> 8);
            break;
        }
        // A `keep` at or above the frame's length leaves the frame as it was.
        case FaultKind::truncated: frame.resize(std::min(frame.size(), fault.keep)); break;
        case FaultKind::extra_bytes: frame.insert(frame.end(), {0x55, 0x56}); break;
        case FaultKind::trailing_ff: frame.push_back(0xFF); break;
        case FaultKind::wrong_address:
            frame[0] = static_cast<std::uint8_t>(frame[0] + 1);
            restamp_crc(frame);
            break;
        case FaultKind::wrong_function:
            frame[1] = other_function(frame[1]);
            restamp_crc(frame);
            break;
        case FaultKind::exception:
            // The result is five bytes: the address, the function with its top bit set (3 becomes
            // 0x83), the code and a new CRC.
            frame = {frame[0], static_cast<std::uint8_t>(frame[1] | 0x80), fault.exception_code};
            trov_modbus::append_crc16(frame);
            break;
        case FaultKind::add_one_byte:
            frame.insert(frame.end() - 2, 0x55);
            restamp_crc(frame);
            break;
        case FaultKind::miss_one_byte:
            // Removes the last data byte, the one just before the CRC.
            frame.erase(frame.end() - 3);
            restamp_crc(frame);
            break;
    }
    out.frame = std::move(frame);
    return out;
}

void FaultPlan::add(const Fault& fault) {
    std::lock_guard lock(mutex_);
    pending_.push_back(fault);
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

bool FaultPlan::empty() const {
    std::lock_guard lock(mutex_);
    return pending_.empty();
}

// The copy is taken before the count is decremented, and an entry whose count reaches zero is
// erased. Entries with count 0 are never erased. The count is spent even when the probability roll
// then says no: with count=2 and prob=0.5, two requests use the fault up whatever the rolls give.
std::optional<Fault> FaultPlan::take(std::size_t index) {
    Fault fault = pending_[index];
    if (fault.count > 0 && --pending_[index].count == 0)
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    // A probability of 1.0 skips the draw, so deterministic faults leave the random sequence where
    // it was.
    if (fault.probability < 1.0 && std::uniform_real_distribution<double>(0, 1)(random_) >= fault.probability)
        return std::nullopt;
    if (fault.kind == FaultKind::random)
        fault.kind = fault_names[std::uniform_int_distribution<std::size_t>(0, concrete_kinds - 1)(random_)].second;
    return fault;
}

// At most one fault is used per reply, the earliest added one that is not drop_write.
std::optional<Fault> FaultPlan::next() {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].kind != FaultKind::drop_write) return take(i);
    return std::nullopt;
}

// Returns false when the entry's roll says no, even though one of its writes has been counted.
bool FaultPlan::take_dropped_write() {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].kind == FaultKind::drop_write) return take(i).has_value();
    return false;
}

}  // namespace sim
