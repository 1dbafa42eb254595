// Looks up a device map (registers, flag bits, commands) by name, and
// places values into blocks of words the way the map lays them out.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "devices/device_kind.h"

namespace sim {

class MapView {
public:
    explicit MapView(const devices::DeviceKind& kind) : kind_(kind) {}

    const devices::DeviceKind& kind() const { return kind_; }
    const devices::Layout& layout() const { return kind_.layout; }
    // First register of that name; a name the map lacks is a core::KeyError.
    const devices::RegisterDef& reg(std::string_view name) const;
    bool has(std::string_view name) const;
    // The flag's mask, or 0 when the map has no such register or label.
    std::uint16_t flag_mask_or_zero(std::string_view reg_name, std::string_view label) const;
    int address(std::string_view name) const { return reg(name).address; }
    // Bit of the flag with this label in the register's bit list.
    int flag_bit(std::string_view reg_name, std::string_view label) const;
    std::uint16_t flag_mask(std::string_view reg_name, std::string_view label) const {
        return static_cast<std::uint16_t>(1u << flag_bit(reg_name, label));
    }
    // The setting register at `address`, if the map has one there.
    const devices::RegisterDef* setting_at(int address) const;
    // The command a coil write means: "ON" is 0xFF00, "OFF" 0, "KEY" any other value.
    const devices::Cmd* command(int coil, std::uint16_t value) const;
    bool has_coil(int coil) const;
    // First supervision word and how many words the supervision registers span.
    int supervision_base() const { return layout().ro_reg_base_addr; }
    int supervision_size() const;

    // Writes `value` into `block` (which starts at register `base`) where the
    // register lives: one word, a low or high byte, or 2/4 words low word first.
    void put(std::vector<std::uint16_t>& block, int base, std::string_view name, std::uint64_t value) const;
    std::uint64_t get(const std::vector<std::uint16_t>& block, int base, std::string_view name) const;

private:
    const devices::DeviceKind& kind_;
};

}  // namespace sim
