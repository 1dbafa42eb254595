/*
 * Reads and decodes what the supervision view shows. plan_block turns a register list into one
 * contiguous read, and value_in_block slices each register back out of the words returned.
 * decode_supervision adds display text, bitfield flags, value-rule checks and bootloader masking;
 * read_supervision adds only the bus read and its failure. decode_access and read_access do the
 * same for the access-rights bitmap. read_diagnostics reads counters one at a time and stores each
 * into its register.
 */
#include "procedures/supervision.h"

#include <algorithm>

#include "core/errors.h"
#include "logging/logging.h"
#include "procedures/value_rules.h"

namespace procedures {

BlockPlan plan_block(const std::vector<devices::Register*>& regs) {
    if (regs.empty()) return {};
    // Both bounds start at the first register's address, and end is one past the last word.
    // Example: a one-word register at 10 and a two-word one at 12 give lo 10 and end 14, so the
    // plan is {10, 4}, and the unused word 11 is read too.
    long lo = regs.front()->address, end = lo;
    for (const devices::Register* r : regs) {
        lo = std::min<long>(lo, r->address);
        end = std::max<long>(end, r->address + r->word_count());
    }
    return {lo, end - lo};
}

std::uint64_t value_in_block(const devices::Register& reg, const BlockPlan& plan,
                             const std::vector<std::uint16_t>& words) {
    // This is the register's offset in the block. With the plan {10, 4}, a register at 12 takes
    // words[2] and words[3]. reg must lie inside the plan that read words.
    const auto first = words.begin() + (reg.address - plan.first);
    return reg.assemble({first, first + reg.word_count()});
}

bool ValueRules::accepts(const devices::Register& reg, std::uint64_t value) const {
    return check_value(reg.name, value, kind);
}

namespace {

// A status flag of the kind, where the block holds its word.
std::optional<bool> flag_in_block(const devices::DeviceKind& kind, const std::string& flag, const BlockPlan& plan,
                                  const std::vector<std::uint16_t>& words) {
    const std::optional<devices::FlagPos> pos = kind.flag_position(flag);
    if (!pos) return std::nullopt;
    // Flag words are addressed from the kind's read-only base. A word outside the block, or beyond
    // the words actually returned, yields none rather than a value.
    const long offset = kind.layout.ro_reg_base_addr + pos->word - plan.first;
    if (offset < 0 || offset >= plan.count || offset >= static_cast<long>(words.size())) return std::nullopt;
    // Example: a word of 0x0004 with bit 2 gives true.
    return (words[static_cast<std::size_t>(offset)] >> pos->bit) & 1;
}

}  // namespace

SupervisionReading decode_supervision(const std::vector<devices::Register*>& regs, const BlockPlan& plan,
                                      const std::vector<std::uint16_t>& words, const ValueRules& rules) {
    SupervisionReading reading;
    reading.registers.reserve(regs.size());
    // From the kind's flag table, whatever flags the window shows.
    reading.factory_access = flag_in_block(rules.kind, rules.kind.factory_access_flag, plan, words);
    reading.bootloader = flag_in_block(rules.kind, rules.kind.bootloader_flag, plan, words);
    for (const devices::Register* reg : regs) {
        RegisterReading r;
        r.value = value_in_block(*reg, plan, words);
        // A bitfield register gets one flag per declared Bit, in order, and no text; every other
        // register gets its text from to_str.
        if (reg->pformat == "bitfield") {
            for (const devices::Bit& bit : reg->bitfield) r.flags.push_back((r.value >> bit.position) & 1);
        } else {
            r.text = reg->to_str(r.value);
        }
        // The rule check runs on every register and is then overridden for values that are
        // unavailable.
        r.acceptable = rules.accepts(*reg, r.value);
        // In bootloader mode only bitfields and the software id keep their values. The rest are
        // marked unavailable and acceptable, so they are not coloured as bad. An unknown
        // bootloader flag counts as false.
        if (reading.bootloader.value_or(false) && reg->pformat != "bitfield" &&
            reg->name != rules.kind.sw_id_register) {
            r.available = false;
            r.text = "unavailable";
            r.acceptable = true;
        }
        reading.registers.push_back(std::move(r));
    }
    return reading;
}

SupervisionReading read_supervision(devices::Device& device, const std::vector<devices::Register*>& regs,
                                    const ValueRules& rules) {
    const BlockPlan plan = plan_block(regs);
    // No registers means no request and an empty reading with the default outcome.
    if (plan.count == 0) return {};
    std::vector<std::uint16_t> words;
    try {
        words = device.read_registers(plan.first, plan.count);
    } catch (const core::IoError& exc) {
        logging::error(std::string("Modbus read registers failed: ") + exc.what());
        SupervisionReading failed;
        failed.outcome = Outcome::failure_from_current(true);
        return failed;
    }
    return decode_supervision(regs, plan, words, rules);
}

AccessStates decode_access(const devices::Device& device, const std::vector<std::uint16_t>& bitmap,
                           const std::vector<devices::Register*>& rows, const std::vector<std::string>& command_names) {
    const devices::AccessMap rights(device);
    AccessStates states;
    // Each row gets none when rights has no bit for its address, otherwise whether the bitmap
    // grants that bit. Results keep the order of rows.
    for (const devices::Register* reg : rows) {
        const std::optional<int> bit = rights.register_bit(reg->address);
        states.registers.push_back(bit ? std::optional<bool>(devices::granted(bitmap, *bit)) : std::nullopt);
    }
    for (const std::string& name : command_names) {
        const devices::Cmd* cmd = nullptr;
        // There is no break, so with duplicate names the last matching command decides; a name
        // absent from cmd_list gives none.
        for (const devices::Cmd& c : device.cmd_list)
            if (c.name == name) cmd = &c;
        const std::optional<int> bit = cmd ? rights.command_bit(*cmd) : std::nullopt;
        states.commands.push_back(bit ? std::optional<bool>(devices::granted(bitmap, *bit)) : std::nullopt);
    }
    return states;
}

AccessStates read_access(devices::Device& device, const std::vector<devices::Register*>& rows,
                         const std::vector<std::string>& command_names) {
    std::vector<std::uint16_t> bitmap;
    try {
        // The whole bitmap is fetched in one request from the device's access block.
        bitmap = device.read_registers(device.access_base_addr, device.access_size);
    } catch (const core::IoError& exc) {
        logging::error(std::string("Modbus read registers failed: ") + exc.what());
        AccessStates failed;
        failed.outcome = Outcome::failure_from_current(true);
        return failed;
    }
    return decode_access(device, bitmap, rows, command_names);
}

DiagReading read_diagnostics(devices::Device& device, const std::vector<devices::Register*>& regs) {
    DiagReading reading;
    for (devices::Register* reg : regs) {
        try {
            // Each counter is read by name and narrowed to 16 bits before it is stored with
            // setvalue.
            const auto value = static_cast<std::uint16_t>(device.get(reg->name));
            reg->setvalue(value);
            reading.values.emplace_back(value);
        } catch (const core::IoError& exc) {
            logging::error(std::string("Modbus read diag failed: ") + exc.what());
            // The outcome is overwritten only while it still tests true, so the first failure is
            // kept. The failed counter gets none and the loop goes on.
            if (reading.outcome) reading.outcome = Outcome::failure_from_current(true);
            reading.values.emplace_back(std::nullopt);
        }
    }
    return reading;
}

}  // namespace procedures
