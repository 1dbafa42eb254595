/*
 * Judges whether a JSON file suits a device kind before anything is sent. file_fit routes settings
 * and access rights files to a member check against the names the kind's map yields, and table
 * files to a check of the kind's tables, their cell names and, for an energy row, the kind's
 * highest flash energy. Each check returns a FileFit whose misfit, members and detail feed
 * refusal, and require_fit turns a misfit into core::ValueError. A file merely lacking some of its
 * own kind's members fits, unless it holds exactly another kind's member set.
 */
#include "procedures/file_fit.h"

#include <algorithm>
#include <unordered_set>

#include "configs/dict_auth.h"
#include "core/errors.h"
#include "devices/kinds.h"
#include "procedures/backup_files.h"
#include "procedures/sweep.h"
#include "procedures/table_shapes.h"

namespace procedures {

namespace {

using configs::FileKind;
using Misfit = FileFit::Misfit;

// At most three names are quoted in a detail before the list is cut with an ellipsis.
constexpr std::size_t named_members = 3;

// What a settings or access rights file of a kind names: every member of a
// complete file, in map order, and the members it may carry besides.
struct Members {
    std::vector<std::string> full;
    std::unordered_set<std::string> allowed;  // full and the optional ones
};

Members settings_members(const devices::DeviceKind& kind) {
    Members m;
    for (const devices::RegisterDef& reg : kind.registers)
        if (reg.type == "rw") m.full.push_back(reg.name);
    m.allowed.insert(m.full.begin(), m.full.end());
    return m;
}

Members access_members(const devices::DeviceKind& kind) {
    Members m;
    for (const devices::RegisterDef& reg : kind.registers)
        if (reg.type == "rw") m.full.push_back(reg.name + "_ACCESS");
    for (const devices::Cmd& cmd : kind.commands) m.full.push_back(cmd.name + "_ACCESS");
    for (const TableRight& right : kind_table_rights(kind)) m.full.push_back(right.member + "_ACCESS");
    m.allowed.insert(m.full.begin(), m.full.end());
    // Every bitmap has the two table rights; the access rights editor names
    // them after the flash-time and energy tables on every kind.
    for (const devices::Table table : {devices::Table::ftime, devices::Table::energy})
        m.allowed.insert(table_right(table).member + "_ACCESS");
    return m;
}

Members members_of(FileKind file_kind, const devices::DeviceKind& kind) {
    return file_kind == FileKind::Settings ? settings_members(kind) : access_members(kind);
}

std::vector<std::string> file_members(const configs::Json& file) {
    std::vector<std::string> names;
    for (const auto& [name, value] : file.items())
        if (name != configs::checksum_member) names.push_back(name);
    return names;
}

std::string first_members(const std::vector<std::string>& members) {
    std::string text;
    // ["A","B","C","D"] gives "A, B, C, …"; three or fewer names give no ellipsis.
    for (std::size_t i = 0; i < members.size() && i < named_members; ++i) text += (i ? ", " : "") + members[i];
    if (members.size() > named_members) text += ", …";
    return text;
}

FileFit misfit(Misfit why, const devices::DeviceKind& kind, std::vector<std::string> members, std::string detail) {
    return {why, &kind, nullptr, std::move(members), std::move(detail)};
}

FileFit members_fit(const configs::Json& file, FileKind file_kind, const devices::DeviceKind& kind) {
    const std::vector<std::string> names = file_members(file);
    const Members own = members_of(file_kind, kind);
    std::vector<std::string> unknown;
    for (const std::string& name : names)
        if (!own.allowed.count(name)) unknown.push_back(name);
    // Unknown members are checked first and take precedence over lacking ones; the detail quotes
    // only them.
    if (!unknown.empty()) return misfit(Misfit::unknown_members, kind, unknown, first_members(unknown));

    std::vector<std::string> lacking;
    for (const std::string& name : own.full)
        if (!file.contains(name)) lacking.push_back(name);
    if (lacking.empty()) return {Misfit::none, &kind};
    // A file of this kind may lack members (they are reported and not
    // written); one that holds exactly another kind's was made for that one.
    for (const devices::DeviceKind* other : devices::all_kinds()) {
        if (other->id == kind.id) continue;
        const Members theirs = members_of(file_kind, *other);
        const bool all_theirs =
            std::all_of(names.begin(), names.end(), [&](const auto& n) { return theirs.allowed.count(n); });
        const bool complete =
            std::all_of(theirs.full.begin(), theirs.full.end(), [&](const auto& n) { return file.contains(n); });
        if (all_theirs && complete) {
            FileFit fit = misfit(Misfit::another_kinds_members, kind, lacking,
                                 "it holds a " + other->name + "'s members and lacks " + first_members(lacking));
            fit.other = other;
            return fit;
        }
    }
    // Lacking members that no other kind explains still fit; only the members that are present get
    // checked.
    return {Misfit::none, &kind};
}

const TableShape& shape_of(FileKind file_kind) {
    for (const TableShape* shape : all_table_shapes())
        if (shape->file_kind == file_kind) return *shape;
    // A file kind with no table shape is a core::KeyError, not a misfit.
    throw core::KeyError("No table is kept in a " + std::string(configs::name_pattern(file_kind)) + "file");
}

// Units of the kind's flash energies per joule, from its FLASH_ENERGY register.
double energy_units(const devices::DeviceKind& kind) {
    const auto reg = std::find_if(kind.registers.begin(), kind.registers.end(),
                                  [](const devices::RegisterDef& r) { return r.name == "FLASH_ENERGY"; });
    // Reached only for a kept table with an energy row: a missing FLASH_ENERGY register or a
    // highest energy of zero or less is a core::ValueError, not a misfit.
    if (reg == kind.registers.end() || kind.max_flash_energy <= 0)
        throw core::ValueError("The " + kind.name +
                               " keeps an energy table, but its map does not say which energies it can give");
    return energy_divisor(*reg);
}

FileFit table_fit(const configs::Json& file, const TableShape& shape, const devices::DeviceKind& kind) {
    const std::vector<const TableShape*> kept = kind_tables(kind);
    // Shapes are compared by address, so the shape must be the very object kind_tables returns.
    if (std::find(kept.begin(), kept.end(), &shape) == kept.end())
        return misfit(Misfit::no_such_table, kind, {}, "it keeps no " + shape.name);

    std::unordered_set<std::string> cells;
    // The allowed names are exactly the shape's cells, positions 0 to size()-1.
    for (int p = 0; p < shape.size(); ++p) cells.insert(shape.member_at(p));
    std::vector<std::string> unknown;
    for (const std::string& name : file_members(file))
        if (!cells.count(name)) unknown.push_back(name);
    if (!unknown.empty()) return misfit(Misfit::unknown_members, kind, unknown, first_members(unknown));

    // A negative energy_row means the table has no energy row, so nothing more is checked.
    if (shape.energy_row < 0) return {Misfit::none, &kind};
    const double units = energy_units(kind);
    std::vector<std::string> too_high;
    for (int col = 0; col < shape.columns; ++col) {
        const std::string name = shape.member(col, shape.energy_row);
        const auto it = file.find(name);
        // A stored value is divided by the units per joule before comparing in joules: 250 at 100
        // units per joule is 2.5 J, too high for a kind whose highest is 2. Absent and non-numeric
        // cells are skipped.
        if (it != file.end() && it->is_number() && it->get<double>() / units > kind.max_flash_energy)
            too_high.push_back(name);
    }
    if (too_high.empty()) return {Misfit::none, &kind};
    return misfit(Misfit::energies_too_high, kind, too_high,
                  first_members(too_high) + " above " + std::to_string(kind.max_flash_energy) + " J");
}

}  // namespace

std::string FileFit::refusal(const std::string& path) const {
    // kind must be set; every FileFit made in this file sets it.
    return configs::base_name(path) + " does not fit a " + kind->name + ": " + detail;
}

FileFit file_fit(const configs::Json& file, configs::FileKind file_kind, const devices::DeviceKind& kind) {
    // Any other file kind is taken as a table file and must have a shape, else shape_of throws.
    if (file_kind == FileKind::Settings || file_kind == FileKind::Access) return members_fit(file, file_kind, kind);
    return table_fit(file, shape_of(file_kind), kind);
}

void require_fit(const configs::Json& file, configs::FileKind file_kind, const devices::DeviceKind& kind,
                 const std::string& path) {
    const FileFit fit = file_fit(file, file_kind, kind);
    // A fitting FileFit converts to true, so only a misfit throws.
    if (!fit) throw core::ValueError(fit.refusal(path));
}

}  // namespace procedures
