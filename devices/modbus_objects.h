// The records a device map is made of (registers, bit fields, flags,
// commands), revision values, the reset-cause table, and the display
// formats that turn a register value into the text users see.
#pragma once
#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devices {

class Device;

// Text-to-value table kept in its given order (first match wins on display).
using ValueDict = std::vector<std::pair<std::string, int>>;

// One bit field of a register.
struct RegPart {
    std::string label;
    int position = 0;  // lowest bit, 0..15
    int nb_bits = 1;   // 1..16
    std::string pformat = "dec";
    std::string unit;
    std::vector<int> list;                     // allowed values, empty: none
    ValueDict dict;                            // text -> value, empty: none
    std::optional<std::pair<int, int>> range;  // lowest, highest (both allowed)

    // (v >> position) & (65535 >> (16 - nb_bits))
    std::uint64_t value_of(std::uint64_t register_value) const;
};

// One flag of a flag register; `color` "VERT", "JAUNE" or "ROUGE".
struct Bit {
    std::string label;
    int position = 0;
    std::string color;

    bool operator==(const Bit&) const = default;
};

// One device command, run as a write-single-coil request.
struct Cmd {
    std::string name;
    std::string label;
    int address = 0;
    std::string state;               // "ON", "OFF" or "KEY"
    std::optional<double> timeout;   // seconds; none: the link's default
    std::string access = "MANAGED";  // "MANAGED" or "FACTORY"

    Cmd() = default;
    Cmd(std::string name, std::string label, int address, std::string state,
        std::optional<double> timeout = std::nullopt, std::string access = "MANAGED")
        : name(std::move(name)),
          label(std::move(label)),
          address(address),
          state(std::move(state)),
          timeout(timeout),
          access(std::move(access)) {}
};

// Everything a map says about a register; plain data, no bus, no numbering.
struct RegisterDef {
    std::string name;
    std::string label;
    int address = 0;
    int cmd = 3;                  // 3 read holding registers, 8 diagnostics
    std::string type = "ro";      // "ro", "rw" or "diag"
    std::string pformat = "dec";  // display format, see to_str
    std::vector<Bit> bitfield;
    std::string size = "16";  // "16", "8lsb", "8msb", "32" or "64"
    std::string unit;
    std::vector<RegPart> parts;                 // empty: none
    std::vector<std::string> list;              // used by "soft_id_rev"
    std::map<std::uint64_t, std::string> dict;  // value -> text, used by "dict"

    // Number of 16-bit words the value spans.
    int word_count() const;
    // Assembles the value from the words read at `address` (word_count() of them).
    std::uint64_t assemble(const std::vector<std::uint16_t>& words) const;
    // Display text of an already assembled value; never talks to the device.
    std::string to_str(std::uint64_t value) const;
};

// A register record of a live map: numbered at creation, reading and
// writing through the link of the driver that owns it. (Each record follows
// its own driver, not the most recently created one: with several drivers
// in one process, each keeps talking on its own line.)
struct Register : RegisterDef {
    // Records created so far in the process; never reset. Drivers are made
    // on several threads at once (one per production station).
    static inline std::atomic<int> counter = 0;

    int index;
    std::uint64_t value = 0;
    std::optional<std::string> string;  // absent until setvalue

    explicit Register(RegisterDef def);
    Register(std::string name, std::string label, int address, int cmd = 3, std::string type = "ro",
             std::string printformat = "dec", std::vector<Bit> bitfield = {}, std::string size = "16",
             std::string unit = "", std::vector<RegPart> parts = {}, std::vector<std::string> list = {},
             std::map<std::uint64_t, std::string> dict = {});

    void setvalue(std::uint64_t v);
    // One word at `address` through the owning driver's link; link errors
    // pass through. Without a driver or link: core::IoError.
    std::uint16_t read(int device_addr) const;
    // One single-register write; the link refuses values outside 0..65535.
    void write(int device_addr, long v) const;
    std::string get_str(int device_addr) const;

    // Called by the driver that owns the record.
    void bind(const Device* driver) { driver_ = driver; }
    const Device* driver() const { return driver_; }

private:
    const Device* driver_ = nullptr;
};

// Software revision major.minor.
struct SWRev {
    unsigned long long major = 0;
    unsigned long long minor = 0;

    SWRev() = default;
    SWRev(unsigned long long major, unsigned long long minor) : major(major), minor(minor) {}
    // "1.5" and "1.05" give the same value; malformed text is a core::ValueError.
    explicit SWRev(std::string_view text);

    std::string str() const;  // "1.05"
    bool operator==(const SWRev&) const = default;
    auto operator<=>(const SWRev&) const = default;
    bool operator==(std::string_view text) const { return *this == SWRev(text); }
    auto operator<=>(std::string_view text) const { return *this <=> SWRev(text); }
};

// Hardware revision letter.minor, e.g. "B.02"; the letter is kept in upper case.
struct HWRev {
    char letter = 'A';
    unsigned minor = 0;

    HWRev() = default;
    HWRev(char letter, unsigned minor);
    explicit HWRev(std::string_view text);

    std::string str() const;  // "B.02"
    bool operator==(const HWRev&) const = default;
    auto operator<=>(const HWRev&) const = default;
    bool operator==(std::string_view text) const { return *this == HWRev(text); }
    auto operator<=>(std::string_view text) const { return *this <=> HWRev(text); }
};

// Reset-source code -> text. Codes 12 and 15 have no text.
const std::map<std::uint64_t, std::string>& rst_dict();

}  // namespace devices
