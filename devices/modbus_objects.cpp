/*
 * Implements the register records. It extracts a bit field from a value, assembles a multi-word
 * value from its words, numbers each live Register at creation, and reads or writes one word
 * through the Modbus link of the Device a record is bound to. It also defines the reset-cause
 * table that maps point at.
 */
#include "devices/modbus_objects.h"

#include "core/errors.h"
#include "devices/device.h"
#include "trov_modbus/modbus.h"

namespace devices {

std::uint64_t RegPart::value_of(std::uint64_t register_value) const {
    // For example, with position 8 and nb_bits 8 the mask is 0xFFFF >> 8 = 0xFF. A DATE_CODE value
    // of 0x1807 then gives 0x18 = 24 for the year field; with position 0 the week field is 7.
    return (register_value >> position) & (0xFFFFu >> (16 - nb_bits));
}

int RegisterDef::word_count() const {
    // "16", "8lsb", "8msb" and any unlisted size all count as one word.
    if (size == "32") return 2;
    if (size == "64") return 4;
    return 1;
}

std::uint64_t RegisterDef::assemble(const std::vector<std::uint16_t>& words) const {
    // Byte sizes take the low or high byte of the first word only.
    if (size == "8lsb") return words.at(0) & 0xFF;
    if (size == "8msb") return words.at(0) >> 8;
    std::uint64_t v = 0;
    const int n = word_count();
    // The first word read is the least significant. For example, words {0x0001, 0x0002} give
    // 0x0002 first, then (0x0002 << 16) | 0x0001 = 0x00020001. words.at throws std::out_of_range
    // when fewer than word_count() words are passed.
    for (int i = n - 1; i >= 0; --i) v = (v << 16) | words.at(i);
    return v;
}

// counter++ on the atomic hands out each number once, even when records are made on several
// threads at the same time.
Register::Register(RegisterDef def) : RegisterDef(std::move(def)), index(counter++) {}

Register::Register(std::string name, std::string label, int address, int cmd, std::string type, std::string printformat,
                   std::vector<Bit> bitfield, std::string size, std::string unit, std::vector<RegPart> parts,
                   std::vector<std::string> list, std::map<std::uint64_t, std::string> dict)
    : Register(RegisterDef{std::move(name), std::move(label), address, cmd, std::move(type), std::move(printformat),
                           std::move(bitfield), std::move(size), std::move(unit), std::move(parts), std::move(list),
                           std::move(dict)}) {}

void Register::setvalue(std::uint64_t v) {
    value = v;
    // The raw value and its display text are updated together, so `string` always matches the last
    // value set.
    string = to_str(v);
}

namespace {
trov_modbus::Modbus& link_of(const Device* driver) {
    // Both a missing driver and a driver without a link end here, before any bus traffic.
    if (!driver || !driver->modbus_link) throw core::IoError("No Modbus link bound to the registers");
    return *driver->modbus_link;
}
}  // namespace

// A single word is read whatever `size` says; get_str shows the text of that one word.
std::uint16_t Register::read(int device_addr) const { return link_of(driver_).read_register(device_addr, address); }

void Register::write(int device_addr, long v) const { link_of(driver_).write_register(device_addr, address, v); }

std::string Register::get_str(int device_addr) const { return to_str(read(device_addr)); }

// Built on the first call and kept for the program's life, so a DictRow can point at this function
// and copy the table when a map is built.
const std::map<std::uint64_t, std::string>& rst_dict() {
    // clang-format off
    static const std::map<std::uint64_t, std::string> table = {
        {0, "Unknow"},
        {1, "Power ON"},
        {2, "Brown out"},
        {3, "Watchdog"},
        {4, "Hardware reset"},
        {5, "Software"},
        {6, "Stack overflow"},
        {7, "Stack underflow"},
        {8, "Memory violation"},
        {9, "Config corrupted"},
        {10, "Watchdog window"},
        {11, "Bad IRQ depreciated"},
        {13, "Main LDO"},
        {14, "HLVD depreciated"},
        {16, "HLVD"},
        {17, "Bad IRQ"},
        {18, "Failure"},
    };
    // clang-format on
    return table;
}

}  // namespace devices
