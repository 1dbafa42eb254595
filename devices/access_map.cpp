/*
 * Turns register addresses and command coils into bit numbers of the access-rights bitmap, working
 * from a copy of the Layout, and reads or changes one bit of that bitmap. Reading a bit outside
 * the word vector yields false, while setting one throws.
 */
#include "devices/access_map.h"

#include "core/errors.h"

namespace devices {

std::optional<int> AccessMap::register_bit(long address) const {
    if (address < 0 || address >= 16L * layout_.reg_access_size) return std::nullopt;
    return static_cast<int>(address);
}

std::optional<int> AccessMap::command_bit(const Cmd& cmd) const {
    if (cmd.address < 0 || cmd.address >= 16 * layout_.cmd_access_size) return std::nullopt;
    // With cmd_access_flags_offset 128, coil 3 gives bit 131, which is word 8, bit 3.
    return layout_.cmd_access_flags_offset + cmd.address;
}

bool granted(const std::vector<std::uint16_t>& bitmap, int bit) {
    if (bit < 0 || static_cast<std::size_t>(bit / 16) >= bitmap.size()) return false;
    return (bitmap[static_cast<std::size_t>(bit / 16)] >> (bit % 16)) & 1;
}

void grant(std::vector<std::uint16_t>& bitmap, int bit, bool on) {
    if (bit < 0 || static_cast<std::size_t>(bit / 16) >= bitmap.size())
        throw core::ValueError("Access bit " + std::to_string(bit) + " is outside the bitmap");
    const auto mask = static_cast<std::uint16_t>(1u << (bit % 16));
    std::uint16_t& word = bitmap[static_cast<std::size_t>(bit / 16)];
    word = on ? static_cast<std::uint16_t>(word | mask) : static_cast<std::uint16_t>(word & ~mask);
}

}  // namespace devices
