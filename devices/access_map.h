// Where each right lives in a device's access-rights bitmap: the write
// right of every setting register, the right to run each command, and the
// table rights. One map for everything that reads, writes or edits the
// bitmap (main window, settings loaders, access editor, simulator).
//
// Bit n of the bitmap is bit (n mod 16) of word (n div 16); 1 grants.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/device_kind.h"
#include "devices/modbus_objects.h"

namespace devices {

class AccessMap {
public:
    explicit AccessMap(const Layout& layout) : layout_(layout) {}

    // Words of the bitmap.
    int words() const { return layout_.access_size; }

    // Bit of the write right of the setting register at `address`; none for
    // addresses at or above 16 × reg_access_size (such a register has no right).
    std::optional<int> register_bit(long address) const;
    // Bit of the right to run `cmd`; none for a coil at or above
    // 16 × cmd_access_size: such a command has no right bit, and the bit
    // 128 + coil would fall on the table rights.
    std::optional<int> command_bit(const Cmd& cmd) const;
    // Flash-time table on the flash-tube kinds, current table on the Ze-DAD.
    int ftime_table_bit() const { return layout_.ftime_access_flag_offset; }
    int energy_table_bit() const { return layout_.energy_access_flag_offset; }

private:
    Layout layout_;
};

// Whether `bit` is set; bits beyond the bitmap are never set.
bool granted(const std::vector<std::uint16_t>& bitmap, int bit);
// Sets or clears `bit`; a bit beyond the bitmap is a core::ValueError.
void grant(std::vector<std::uint16_t>& bitmap, int bit, bool on = true);

}  // namespace devices
