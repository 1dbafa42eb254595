/*
 * Turns a kind's constant row tables into RegisterDef records. Each RegRow becomes one register,
 * which gathers the part rows, flag bits, list texts and dict table whose `reg` equals its name.
 * The eight function-8 diagnostic counters are then appended after all map registers. The file
 * also concatenates command and flag-bit pieces in the order given, and holds two small shared
 * value tables that part rows can point to.
 */
#include "devices/map_rows.h"

namespace devices {

namespace {

const DiagRow diag_rows[] = {
    {"BUS_MSG", 11, "Bus Message count"},       {"BUS_COM_ERR", 12, "Bus com err. count"},
    {"SRV_EXCEPTION", 13, "Server except.err"}, {"SRV_MSG", 14, "Server msg. count"},
    {"SRV_NO RESP", 15, "Server no response"},  {"SRV_NAK", 16, "Server NAK count"},
    {"SRV_BUSY", 17, "Server busy count"},      {"SRV_OVER", 18, "Server char overrun"},
};

RegPart part_of(const PartRow& row) {
    RegPart p;
    p.label = row.label;
    p.position = row.position;
    p.nb_bits = row.nb_bits;
    p.pformat = row.format;
    p.unit = row.unit;
    p.range = row.range;
    // dict and list are function pointers called only here, so the tables they return are built
    // when a map is built, not during static initialisation.
    if (row.dict) p.dict = row.dict();
    if (row.list) p.list = row.list();
    return p;
}

RegisterDef register_of(const RegRow& row, const MapRows& rows) {
    RegisterDef r;
    r.name = row.name;
    r.label = row.label;
    r.address = row.address;
    r.type = row.type;
    r.size = row.size;
    r.unit = row.unit;
    r.pformat = row.format;
    // Matching is by name text, and each register scans every row. A part row whose `reg` names no
    // register is dropped without notice. A register's parts, and likewise its bits, keep row
    // order.
    for (const PartRow& p : rows.parts)
        if (r.name == p.reg) r.parts.push_back(part_of(p));
    for (const FlagBitRow& b : rows.bits)
        if (r.name == b.reg) r.bitfield.push_back(Bit{b.label, b.position, b.color});
    for (const ListRow& l : rows.lists)
        if (r.name == l.reg)
            for (const char* text : l.texts)
                if (text) r.list.emplace_back(text);
    for (const DictRow& d : rows.dicts)
        if (r.name == d.reg) r.dict = d.dict();
    return r;
}

RegisterDef diag_register_of(const DiagRow& row) {
    RegisterDef r;
    r.name = row.name;
    r.label = row.label;
    r.address = row.subfunction;
    // Diagnostic counters are read with function 8, and the sub-function number is kept in
    // `address`. For example, SRV_NAK gets address 16.
    r.cmd = 8;
    r.type = "diag";
    return r;
}

}  // namespace

std::vector<RegisterDef> build_registers(const MapRows& rows) {
    std::vector<RegisterDef> registers;
    // The reservation counts the same table that standard_diag_rows returns, so no reallocation
    // happens while filling.
    registers.reserve(rows.registers.size() + std::size(diag_rows));
    for (const RegRow& row : rows.registers) registers.push_back(register_of(row, rows));
    for (const DiagRow& row : standard_diag_rows()) registers.push_back(diag_register_of(row));
    return registers;
}

std::vector<Cmd> command_list(std::initializer_list<std::span<const CmdRow>> pieces) {
    std::vector<Cmd> list;
    for (const auto& piece : pieces)
        for (const CmdRow& row : piece)
            list.emplace_back(row.name, row.label, row.address, row.state, row.timeout, row.access);
    return list;
}

std::vector<FlagBitRow> flag_bits(std::initializer_list<std::span<const FlagBitRow>> pieces) {
    std::vector<FlagBitRow> bits;
    for (const auto& piece : pieces) bits.insert(bits.end(), piece.begin(), piece.end());
    return bits;
}

std::span<const DiagRow> standard_diag_rows() { return diag_rows; }

const std::vector<int>& years_2000_2099() {
    static const std::vector<int> years = [] {
        std::vector<int> v;
        // One entry for each year, 100 entries in all, built on the first call and kept for the
        // program's life.
        for (int y = 2000; y <= 2099; ++y) v.push_back(y);
        return v;
    }();
    return years;
}

ValueDict levels_then(const std::string& last) {
    ValueDict dict;
    // levels_then("x") gives 17 pairs: "0"->0 through "15"->15, then "x"->16.
    for (int level = 0; level <= 15; ++level) dict.emplace_back(std::to_string(level), level);
    dict.emplace_back(last, 16);
    return dict;
}

}  // namespace devices
