/*
 * Answers name-based questions about one device kind's map by linear search over its register and
 * command lists, and moves values between that layout and blocks of words that start at a given
 * register address. Every register method here goes through reg, so a missing name raises the same
 * core::KeyError everywhere except in has and flag_mask_or_zero, which check first.
 */
#include "sim/map_view.h"

#include <algorithm>
#include <string>

#include "core/errors.h"

namespace sim {

const devices::RegisterDef& MapView::reg(std::string_view name) const {
    for (const auto& r : kind_.registers)
        if (r.name == name) return r;
    throw core::KeyError("register " + std::string(name) + " is not in the " + kind_.name + " map");
}

bool MapView::has(std::string_view name) const {
    return std::any_of(kind_.registers.begin(), kind_.registers.end(), [&](const auto& r) { return r.name == name; });
}

std::uint16_t MapView::flag_mask_or_zero(std::string_view reg_name, std::string_view label) const {
    // Checked first because reg throws for an unknown name; a label at position 3 gives the mask
    // 0x0008.
    if (!has(reg_name)) return 0;
    for (const auto& bit : reg(reg_name).bitfield)
        if (bit.label == label) return static_cast<std::uint16_t>(1u << bit.position);
    return 0;
}

int MapView::flag_bit(std::string_view reg_name, std::string_view label) const {
    for (const auto& bit : reg(reg_name).bitfield)
        if (bit.label == label) return bit.position;
    throw core::KeyError("flag \"" + std::string(label) + "\" is not in register " + std::string(reg_name));
}

const devices::RegisterDef* MapView::setting_at(int address) const { return kind_.setting_at(address); }

const devices::Cmd* MapView::command(int coil, std::uint16_t value) const {
    // Coils are written with 0xFF00 for on and 0 for off. A command of any other state matches
    // only values that are neither, so a "KEY" command at coil 5 takes 0x1234 but not 0. The first
    // matching entry wins.
    auto matches = [&](const devices::Cmd& c) {
        if (c.address != coil) return false;
        if (c.state == "ON") return value == 0xFF00;
        if (c.state == "OFF") return value == 0;
        return value != 0xFF00 && value != 0;
    };
    auto found = std::find_if(kind_.commands.begin(), kind_.commands.end(), matches);
    return found == kind_.commands.end() ? nullptr : &*found;
}

bool MapView::has_coil(int coil) const {
    return std::any_of(kind_.commands.begin(), kind_.commands.end(), [&](const auto& c) { return c.address == coil; });
}

// The span ends at the furthest end of any "ro" register: with base 100 and an ro register of 2
// words at 120, it is 22. Starting end at the base keeps the result at 0 or more.
int MapView::supervision_size() const {
    int end = supervision_base();
    for (const auto& r : kind_.registers)
        if (r.type == "ro") end = std::max(end, r.address + r.word_count());
    return end - supervision_base();
}

void MapView::put(std::vector<std::uint16_t>& block, int base, std::string_view name, std::uint64_t value) const {
    const auto& r = reg(name);
    // The index is relative to the block's start. block.at throws std::out_of_range for a register
    // outside the block, including one below base, whose difference wraps.
    auto at = static_cast<std::size_t>(r.address - base);
    if (r.size == "8lsb") {
        block.at(at) = static_cast<std::uint16_t>((block.at(at) & 0xFF00) | (value & 0xFF));
    } else if (r.size == "8msb") {
        block.at(at) = static_cast<std::uint16_t>((block.at(at) & 0x00FF) | (value & 0xFF) << 8);
    } else {
        // Low word first: 0x00010002 written over 2 words gives 0x0002, then 0x0001.
        for (int i = 0; i < r.word_count(); ++i) block.at(at + i) = static_cast<std::uint16_t>(value >> (16 * i));
    }
}

std::uint64_t MapView::get(const std::vector<std::uint16_t>& block, int base, std::string_view name) const {
    const auto& r = reg(name);
    auto at = static_cast<std::size_t>(r.address - base);
    // Copies the register's words and leaves combining them to the register's assemble.
    std::vector<std::uint16_t> words(block.begin() + at, block.begin() + at + r.word_count());
    return r.assemble(words);
}

}  // namespace sim
