// Faults the simulated device puts on its replies on demand: for training,
// and to prove that the master reports each kind of bad reply correctly.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

enum class FaultKind {
    silent,          // no reply at all
    late,            // reply after `delay`
    bad_crc,         // CRC + 1
    truncated,       // only the first `keep` bytes
    extra_bytes,     // two bytes 0x55 0x56 after the reply
    trailing_ff,     // one 0xFF after the reply
    wrong_address,   // address + 1 (valid CRC)
    wrong_function,  // another function code (valid CRC)
    exception,       // exception reply with `exception_code`
    add_one_byte,    // one byte more before a valid CRC
    miss_one_byte,   // one byte less before a valid CRC
    random,          // one of the above, drawn for each reply it spoils
    drop_write,      // a register write acknowledged but not done (counts writes, not replies)
};

struct Fault {
    FaultKind kind = FaultKind::silent;
    // Requests it applies to: the next `count` ones; 0 means every request
    // until the faults are cleared.
    int count = 1;
    // Chance that it spoils each of those requests.
    double probability = 1.0;
    std::chrono::milliseconds delay{500};  // `late`, and the late ones of `random`
    std::uint8_t exception_code = 4;       // `exception`
    std::size_t keep = 3;                  // `truncated`
};

// "bad_crc", "late=300", "exception=6,count=2", "silent,prob=0.25"...
// Unknown names and malformed values are a core::ValueError.
Fault parse_fault(const std::string& fault_text);
std::string fault_name(FaultKind kind);

// What a fault does to one reply.
struct SpoiledReply {
    std::optional<Bytes> frame;  // none: stay silent
    std::chrono::milliseconds delay{0};
};
// `frame` is a complete reply (CRC included).
SpoiledReply spoil(const Fault& fault, Bytes frame);

// The faults waiting for the next requests; thread-safe.
class FaultPlan {
public:
    explicit FaultPlan(std::uint32_t seed = 1) : random_(seed) {}

    void add(const Fault& fault);
    void clear();
    // Fault for the request now being answered, if it fires (a `random` one
    // comes back as the kind drawn). Faults are taken in the order added:
    // the first one spends its count, then the next.
    std::optional<Fault> next();
    bool empty() const;
    // True when a drop_write fault takes this register write; only writes
    // spend its count, and next() passes over it.
    bool take_dropped_write();

private:
    mutable std::mutex mutex_;
    std::vector<Fault> pending_;
    // The fault to use now among pending_ (index), spending its count;
    // none when its chance says no. Lock held.
    std::optional<Fault> take(std::size_t index);

    std::mt19937 random_;
};

}  // namespace sim
