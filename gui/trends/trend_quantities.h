// What of a supervision register can be drawn over time: one number per
// value the window shows, scaled and with the unit it shows. A register
// whose text shows several numbers ("2xdec16/10", "2xdec8"...) gives one
// quantity per number, in the order shown; identities, codes and flags
// (hex, revisions, tables of texts, bit fields) give none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace devices {
struct RegisterDef;
}

namespace gui {

struct Quantity {
    std::string label;  // the register's label, with "#n" for each of several numbers
    std::string unit;   // as the window shows it; empty for formats shown without
    int component = 0;  // which of the numbers the text shows, from the first
    double (*extract)(std::uint64_t value, int component) = nullptr;

    // This quantity of a register value, as the window's text shows it.
    double of(std::uint64_t value) const { return extract(value, component); }
};

std::vector<Quantity> quantities_of(const devices::RegisterDef& reg);

}  // namespace gui
