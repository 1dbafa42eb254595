/*
 * Implements the driver shared by all kinds. The constructor copies the kind's register
 * definitions into bound Register records, indexes the rw and diag ones by pointer, and copies the
 * kind's commands and flags. Every bus call goes through link() with the stored Modbus address.
 * Name-based calls find the first matching record, command or flag by linear search and send one
 * request with its address; identification and diagnostic calls go to the link unchanged.
 */
#include "devices/device.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

#include "core/errors.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"

namespace devices {

namespace {

// Default wait; a zero or negative duration returns at once.
void real_sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

// The address is checked in the body, so 248 throws before any record exists. rw_list and
// diag_list point into reg_list and are filled only after every record is placed. Any later change
// to reg_list's size would move the records and leave those pointers dangling.
Device::Device(const DeviceKind& kind, trov_modbus::Modbus* link, int modbus_addr, std::optional<long> key)
    : Layout(kind.layout), modbus_link(link), f_key(key), kind_(kind), sleep_(real_sleep) {
    this->modbus_addr(modbus_addr);
    reg_list.reserve(kind.registers.size());
    for (const RegisterDef& def : kind.registers) reg_list.emplace_back(def);
    for (Register& r : reg_list) {
        r.bind(this);
        if (r.type == "rw") rw_list.push_back(&r);
        if (r.type == "diag") diag_list.push_back(&r);
    }
    cmd_list = kind.commands;
    flags_dict = kind.flags;
}

// The check comes before the assignment, so a refused address leaves the previous one in place.
void Device::modbus_addr(int address) {
    if (address < 0 || address > 247) throw core::ValueError("Modbus address shall be in [0..247]");
    modbus_addr_ = address;
}

// A null link raises IoError, so callers that catch link failures handle a missing link the same
// way.
trov_modbus::Modbus& Device::link() const {
    if (!modbus_link) throw core::IoError("No Modbus link given to the device driver");
    return *modbus_link;
}

std::uint16_t Device::read_register(long reg_addr) { return link().read_register(modbus_addr_, reg_addr); }

std::vector<std::uint16_t> Device::read_registers(long reg_addr, long nb_reg, const RequestOptions& opts) {
    return link().read_registers(modbus_addr_, reg_addr, nb_reg, opts);
}

void Device::write_register(long reg_addr, long value, const RequestOptions& opts) {
    link().write_register(modbus_addr_, reg_addr, value, opts);
}

void Device::write_registers(long reg_addr, const std::vector<long>& values, const RequestOptions& opts) {
    link().write_registers(modbus_addr_, reg_addr, values, opts);
}

void Device::write_registers(long reg_addr, const std::vector<std::uint16_t>& values, const RequestOptions& opts) {
    link().write_registers(modbus_addr_, reg_addr, values, opts);
}

void Device::write_coil(long coil_addr, const std::string& state, std::optional<long> key, const RequestOptions& opts) {
    link().write_single_coil(modbus_addr_, coil_addr, state, key, opts);
}

void Device::execute_cmd(const std::string& cmd_name, std::optional<long> key, const RequestOptions& opts) {
    auto it = std::find_if(cmd_list.begin(), cmd_list.end(), [&](const Cmd& c) { return c.name == cmd_name; });
    if (it == cmd_list.end()) throw core::KeyError("\"" + cmd_name + "\" command not found");
    // The caller's options are copied, and the command's time-out fills in only an unset one, so
    // an explicit caller time-out always wins.
    RequestOptions cmd_opts = opts;
    if (!cmd_opts.timeout) cmd_opts.timeout = it->timeout;
    // Handlers are tried in order. A SerialPortError is rethrown as it is. Any other IoError
    // becomes a new IoError with the original nested, which std::rethrow_if_nested recovers. Other
    // exceptions pass through untouched, and the debug line is logged only when the write
    // returned.
    try {
        write_coil(it->address, it->state, key, cmd_opts);
    } catch (const trov_modbus::SerialPortError&) {
        throw;  // the port itself (closed, or gone): said as it is, naming the port
    } catch (const core::IoError&) {
        std::throw_with_nested(core::IoError("Failed to execute " + it->name + " command"));
    }
    logging::debug(it->name + " executed");
}

const Register* Device::find_register_or_null(const std::string& name) const {
    auto it = std::find_if(reg_list.begin(), reg_list.end(), [&](const Register& r) { return r.name == name; });
    return it == reg_list.end() ? nullptr : &*it;
}

const Register& Device::find_register(const std::string& name) const {
    const Register* r = find_register_or_null(name);
    if (!r) throw core::ValueError("Undefined register name " + name);
    return *r;
}

std::uint64_t Device::get(const std::string& name) {
    const Register& r = find_register(name);
    // A diagnostic counter's address is a sub-function, not a register.
    if (r.type == "diag") return link().diag_read(modbus_addr_, r.address);
    // One request reads word_count() words from the record's address, and assemble() combines them
    // into the returned value.
    return r.assemble(read_registers(r.address, r.word_count()));
}

std::string Device::get_str(const std::string& name) { return find_register(name).to_str(get(name)); }

void Device::set(const std::string& name, long value) {
    const Register& r = find_register(name);
    // Writing a counter's sub-function number as a register address would
    // hit an unrelated setting.
    if (r.type == "diag") throw core::ValueError("Register " + name + " can not be written");
    write_register(r.address, value);
}

std::vector<std::pair<std::string, int>> Device::get_state() {
    // All flags come from these five words, and a flag whose word index is 5 or more makes at()
    // throw std::out_of_range. For example, a flag at word 1, bit 3 reads 1 when words[1] is
    // 0x0008.
    const std::vector<std::uint16_t> words = read_registers(ro_reg_base_addr, 5);
    std::vector<std::pair<std::string, int>> state;
    state.reserve(flags_dict.size());
    for (const auto& [flag, pos] : flags_dict) state.emplace_back(flag, (words.at(pos.word) >> pos.bit) & 1);
    return state;
}

int Device::get_flag(const std::string& flag) {
    auto it = std::find_if(flags_dict.begin(), flags_dict.end(), [&](const auto& f) { return f.first == flag; });
    if (it == flags_dict.end()) throw core::ValueError("Requested flag " + flag + " not found");
    // Unlike get_state, the word is read relative to the STATUS register's address, one request
    // for one word. An unknown flag is refused before anything is sent.
    const int word = read_register(find_register("STATUS").address + it->second.word);
    return (word >> it->second.bit) & 1;
}

void Device::write_settings(const std::map<std::string, long>& settings) {
    // Iterating rw_list rather than the map fixes map order and silently skips names that are not
    // rw registers. Each name is printed to stdout first, and a failed write stops the loop with
    // the earlier writes already made.
    for (const Register* r : rw_list) {
        auto it = settings.find(r->name);
        if (it == settings.end()) continue;
        std::cout << "reg: " << r->name << std::endl;
        write_register(r->address, it->second);
    }
}

void Device::write_access(const std::vector<long>& data) {
    // The count is checked before any request, so a wrong count sends nothing.
    if (data.size() != static_cast<size_t>(access_size)) throw core::ValueError("Access bits data size error");
    write_registers(access_base_addr, data);
}

void Device::set_voltage(double) { throw core::ValueError("set_voltage has no register on the " + kind_.name); }

std::pair<int, int> Device::get_date() {
    const std::uint64_t v = get("DATE_CODE");
    // The high byte is years after 2000 and the low byte is the week, so 0x1A2B gives (2026, 43);
    // bits above 16 are dropped.
    return {2000 + static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

std::pair<int, int> Device::get_min_max_temp() {
    const std::uint64_t v = get("MIN_MAX_TEMP");
    // Same byte split as get_date: 0x0A50 gives (10, 80).
    return {static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

std::optional<trov_modbus::DeviceIdentification> Device::read_device_id(int idcode, int object_id) {
    return link().read_device_id(modbus_addr_, idcode, object_id);
}

trov_modbus::CommEventCounter Device::get_comm_event_counter() { return link().get_comm_event_counter(modbus_addr_); }

trov_modbus::CommEventLog Device::get_comm_event_log() { return link().get_comm_event_log(modbus_addr_); }

trov_modbus::ServerId Device::report_server_id() { return link().report_server_id(modbus_addr_); }

void Device::restart_communication() { link().restart_communication(modbus_addr_); }

std::uint16_t Device::return_diag_register() { return link().return_diag_register(modbus_addr_); }

void Device::force_listen_only() { link().force_listen_only(modbus_addr_); }

void Device::clear_overrun() { link().clear_overrun(modbus_addr_); }

}  // namespace devices
