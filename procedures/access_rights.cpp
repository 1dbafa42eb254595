/*
 * The device's access bitmap is held as register words, one bit per right, and is moved between
 * the device, the lists of access boxes and a JSON file. The constructor builds the box lists from
 * the device's read-write registers and commands; the two table boxes go last in the register
 * list. read fills the bitmap from the device, write sends it back and save has the device keep
 * it. Each operation logs its failure and returns a failing Outcome instead of throwing.
 */
#include "procedures/access_rights.h"

#include <algorithm>

#include "configs/json_file.h"
#include "core/errors.h"
#include "devices/access_map.h"
#include "logging/logging.h"
#include "procedures/file_fit.h"
#include "procedures/file_names.h"

namespace procedures {

namespace {

const std::string failed_prefix = "Set Access registers failed: ";

std::string quoted(const std::string& member) { return "'" + member + "'"; }

// The flag value a member holds: true, false, 0 or 1 only; otherwise the
// text that says why it was refused.
struct FlagValue {
    std::optional<bool> value;
    std::string problem;
};

// A missing member and any value other than a boolean or the integer 0 or 1 is refused. A value of
// 2 gives "'X_ACCESS' is 2, not true, false, 0 or 1", while 1 gives true.
FlagValue flag_value(const configs::Json& file, const std::string& member) {
    const auto it = file.find(member);
    if (it == file.end()) return {std::nullopt, quoted(member)};
    if (it->is_boolean()) return {it->get<bool>(), {}};
    if (it->is_number_integer()) {
        const auto n = it->get<long long>();
        if (n == 0 || n == 1) return {n == 1, {}};
    }
    return {std::nullopt, quoted(member) + " is " + it->dump() + ", not true, false, 0 or 1"};
}

}  // namespace

bool has_current_table(const devices::Device& device) {
    const std::vector<devices::Table>& tables = device.kind().tables;
    return std::find(tables.begin(), tables.end(), devices::Table::current) != tables.end();
}

// The bitmap starts as access_size zero words, so no right is granted until read or a file sets
// it.
AccessRights::AccessRights(const devices::Device& device)
    : bitmap_(static_cast<std::size_t>(device.access_size), 0),
      kind_(&device.kind()),
      base_addr_(device.access_base_addr),
      ftime_bit_(device.ftime_access_flag_offset),
      energy_bit_(device.energy_access_flag_offset),
      current_table_(has_current_table(device)) {
    const devices::AccessMap map(device);
    for (const devices::Register* reg : device.rw_list)
        register_boxes_.push_back({reg->label, reg->name + "_ACCESS", map.register_bit(reg->address)});
    register_boxes_.push_back({"ftime table", "FTIME_TABLE_ACCESS", map.ftime_table_bit()});
    register_boxes_.push_back({"Energy table", "ENERGY_TABLE_ACCESS", map.energy_table_bit()});
    for (const devices::Cmd& cmd : device.cmd_list)
        command_boxes_.push_back({cmd.label, cmd.name + "_ACCESS", map.command_bit(cmd)});
}

bool AccessRights::flag(int bit) const { return devices::granted(bitmap_, bit); }

void AccessRights::set_flag(int bit, bool on) { devices::grant(bitmap_, bit, on); }

Outcome AccessRights::read(devices::Device& device) {
    try {
        std::vector<std::uint16_t> words = device.read_registers(base_addr_, static_cast<long>(bitmap_.size()));
        // A short reply is padded with zeros and a long one is cut, so the bitmap keeps its
        // length.
        words.resize(bitmap_.size(), 0);
        bitmap_ = std::move(words);
    } catch (const core::IoError& exc) {
        logging::error(std::string("Modbus read registers failed: ") + exc.what());
        return Outcome::failure_from_current(true);
    }
    return {};
}

Outcome AccessRights::write(devices::Device& device) const {
    try {
        device.write_registers(base_addr_, bitmap_);
    } catch (const core::IoError& exc) {
        logging::error(std::string("Modbus write registers failed: ") + exc.what());
        return Outcome::failure_from_current(true);
    }
    return {};
}

Outcome AccessRights::save(devices::Device& device) const {
    try {
        device.execute_cmd("SAVE_ACCESS");
    } catch (const std::exception& exc) {
        logging::error(std::string("Save access operation failed: ") + exc.what());
        return Outcome::failure_from_current(true);
    }
    return {};
}

configs::Json AccessRights::to_file() const {
    configs::Json file = configs::Json::object();
    const auto put = [&](const AccessBox& box) { file[box.member] = box.bit ? flag(*box.bit) : false; };
    // The two table boxes close the register column, but the file gives
    // every command before them.
    const std::size_t registers = register_boxes_.size() - 2;
    for (std::size_t i = 0; i < registers; ++i) put(register_boxes_[i]);
    for (const AccessBox& box : command_boxes_) put(box);
    // The table rights come from the device's own bit offsets, not from the table boxes.
    file["FTIME_TABLE_ACCESS"] = flag(ftime_bit_);
    // The current table's loader reads its right under its own name.
    if (current_table_) file["CURRENT_TABLE_ACCESS"] = flag(ftime_bit_);
    file["ENERGY_TABLE_ACCESS"] = flag(energy_bit_);
    return file;
}

int AccessRights::load_file(const configs::Json& file) {
    int problems = 0;
    const auto report = [&](const std::string& why) {
        logging::error(failed_prefix + why);
        ++problems;
    };
    const auto take = [&](const AccessBox& box) {
        if (!box.bit) return;  // no right of its own: nothing to set
        const FlagValue v = flag_value(file, box.member);
        if (v.value) set_flag(*box.bit, *v.value);
        else report(v.problem);
    };
    const std::size_t registers = register_boxes_.size() - 2;
    for (std::size_t i = 0; i < registers; ++i) take(register_boxes_[i]);
    for (const AccessBox& box : command_boxes_) take(box);

    // On a device with a current table, a file holding CURRENT_TABLE_ACCESS has that member stand
    // in for FTIME_TABLE_ACCESS. Otherwise FTIME_TABLE_ACCESS must be present.
    const std::string ftime_member =
        current_table_ && file.contains("CURRENT_TABLE_ACCESS") ? "CURRENT_TABLE_ACCESS" : "FTIME_TABLE_ACCESS";
    const FlagValue ftime = flag_value(file, ftime_member);
    if (!ftime.value) {
        report(ftime.problem);
        // A missing or refused ftime member stops the load here. The energy member is then neither
        // checked nor applied, and bits already set above stay set.
        return problems;
    }
    set_flag(ftime_bit_, *ftime.value);
    const FlagValue energy = flag_value(file, "ENERGY_TABLE_ACCESS");
    if (energy.value) set_flag(energy_bit_, *energy.value);
    else report(energy.problem);
    // Returns the number of refused members; 0 means every box with a bit took its value.
    return problems;
}

Outcome AccessRights::save_file(const std::string& path) const {
    try {
        configs::write_json_file(path, to_file());
    } catch (const std::exception& exc) {
        logging::error(std::string("Save to file failed: ") + exc.what());
        return Outcome::failure_from_current(true);
    }
    // Runs only after the file was written without an exception.
    warn_unless_loadable(path, configs::FileKind::Access);
    return {};
}

Outcome AccessRights::load_from(const std::string& path) {
    configs::Json file;
    try {
        file = configs::read_json_file(path);
        // The file must be a JSON object that fits the device kind before any bit changes; any
        // failure here leaves the bitmap as it was.
        if (!file.is_object()) throw core::ValueError(path + " holds no JSON object");
        require_fit(file, configs::FileKind::Access, *kind_, path);
    } catch (const std::exception& exc) {
        logging::error(std::string("Load from file failed: ") + exc.what());
        return Outcome::failure_from_current(true);
    }
    // Members that load_file refuses are logged there; the Outcome returned here is success either
    // way.
    load_file(file);
    return {};
}

}  // namespace procedures
