// Driver interface shared by every device kind: a device on the bus, its
// map and commands (from its DeviceKind), bus access, commands by name,
// registers by name, status, whole-set writers, identification and
// diagnostics, and the firmware loading protocol.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/kind_check.h"
#include "devices/device_kind.h"
#include "devices/modbus_objects.h"
#include "trov_modbus/modbus.h"

namespace devices {

// Baud rate of the fast firmware transfer.
inline constexpr long PROG_BAUDRATE = 460800;
// Register receiving one HEX record for the processor on the bus.
inline constexpr int BT_HEX_LINE_ADDR = 61440;
// Register whose HEX records the processor on the bus relays to the second
// one (Ri-ZE).
inline constexpr int HT_HEX_LINE_ADDR = 61441;

using RequestOptions = trov_modbus::RequestOptions;
// Lets `seconds` pass; replaceable so tests need not wait for real.
using SleepFn = std::function<void(double seconds)>;
// Records written so far, records in the file.
using ProgressFn = std::function<void(std::size_t written, std::size_t total)>;

class Device : public Layout {
public:
    // Binds every register record of the map to this driver; checks the address.
    Device(const DeviceKind& kind, trov_modbus::Modbus* link, int modbus_addr, std::optional<long> f_key);
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    trov_modbus::Modbus* modbus_link;  // not owned; may be null (then unusable)
    std::optional<long> f_key;         // factory key, data word of UNLOCK
    KindCheck kind_check;              // what the device was found to be (procedures::start_device)

    std::vector<Register> reg_list;    // map order
    std::vector<Register*> rw_list;    // into reg_list, type "rw"
    std::vector<Register*> diag_list;  // into reg_list, type "diag"
    std::vector<Cmd> cmd_list;
    FlagsDict flags_dict;

    const DeviceKind& kind() const { return kind_; }

    // The `modbus_addr` property. Setting checks 0..247, else raises
    // "Modbus address shall be in [0..247]" and the old address stays.
    // (set_modbus_addr, on the kinds, writes the device's address preset.)
    int modbus_addr() const { return modbus_addr_; }
    void modbus_addr(int address);

    // Bus access with the device's address; link errors pass through.
    std::uint16_t read_register(long reg_addr);
    std::vector<std::uint16_t> read_registers(long reg_addr, long nb_reg = 1, const RequestOptions& opts = {});
    void write_register(long reg_addr, long value, const RequestOptions& opts = {});
    void write_registers(long reg_addr, const std::vector<long>& values, const RequestOptions& opts = {});
    void write_registers(long reg_addr, const std::vector<std::uint16_t>& values, const RequestOptions& opts = {});
    void write_coil(long coil_addr, const std::string& state, std::optional<long> f_key = std::nullopt,
                    const RequestOptions& opts = {});

    // First command of that name. Unknown name: core::KeyError; link failure:
    // core::IoError "Failed to execute {name} command" nesting the link error.
    // The reply time-out is the caller's, else the command's, else the link's.
    void execute_cmd(const std::string& cmd_name, std::optional<long> f_key = std::nullopt,
                     const RequestOptions& opts = {});
    void reset() { execute_cmd("RESET"); }
    void set_init_done() { execute_cmd("INIT_DONE"); }
    void clear() { execute_cmd("CLEAR"); }
    void flash() { execute_cmd("FLASH"); }
    void save_settings() { execute_cmd("SAVE_SETTINGS"); }

    // First record of that name, or core::ValueError "Undefined register name {name}".
    const Register& find_register(const std::string& name) const;
    // The value assembled by the record's size, in one request
    // (get(name, output="int")). Diagnostic counters are read with function 8.
    std::uint64_t get(const std::string& name);
    // The record's display text of the value (get(name, output="str")).
    std::string get_str(const std::string& name);
    // One single-register write at the record's address.
    void set(const std::string& name, long value);

    // Every flag of flags_dict, in table order, with its bit; one 5-word read.
    std::vector<std::pair<std::string, int>> get_state();
    // Unknown flag: core::ValueError "Requested flag {flag} not found".
    int get_flag(const std::string& flag);

    // Writes each rw register named in `settings`, in map order, one request each.
    void write_settings(const std::map<std::string, long>& settings);
    // Exactly access_size words, else "Access bits data size error".
    void write_access(const std::vector<long>& data);

    // Named getters.
    std::uint64_t get_serial() { return get("SERIAL"); }
    std::pair<int, int> get_date();  // (year, week)
    std::string get_hwrev() { return get_str("HW_REV"); }
    std::uint64_t get_modbus_address() { return get("MODBUS_ADDRESS"); }
    std::uint64_t get_energy_level() { return get("ENERGY_LEVEL"); }
    std::uint64_t get_ftime() { return get("FTIME"); }
    std::uint64_t get_input_voltage() { return get("INPUT_VOLTAGE"); }
    std::uint64_t get_temperature() { return get("TEMPERATURE"); }
    std::uint64_t get_last_flash_energy() { return get("FLASH_ENERGY"); }
    std::uint64_t get_flash_error_count() { return get("FLASH_ERR_COUNT"); }
    std::pair<int, int> get_min_max_temp();  // (minimum, maximum), unsigned bytes
    std::uint64_t get_start_count() { return get("START_COUNT"); }
    std::uint64_t get_time_count() { return get("TIME_COUNT"); }
    std::uint64_t get_total_time_count() { return get("TOT_TIME_CNT"); }
    std::uint64_t get_flash_count() { return get("FLASH_COUNT"); }
    std::uint64_t get_total_flash_count() { return get("TOT_FLASH_CNT"); }
    std::uint64_t get_flash_tube_count() { return get("TUBE_COUNT"); }
    std::uint64_t get_glitch_count() { return get("GLITCH_COUNT"); }
    std::uint64_t get_flash_healt() { return get("HEALTH"); }

    // Charge voltage in volts, in the kind's own unit; a kind without that
    // setting refuses with core::ValueError and sends nothing.
    virtual void set_voltage(double voltage);

    // Identification and diagnostics, forwarded to the link.
    std::optional<trov_modbus::DeviceIdentification> read_device_id(int idcode = 1, int object_id = 0);
    trov_modbus::CommEventCounter get_comm_event_counter();
    trov_modbus::CommEventLog get_comm_event_log();
    trov_modbus::ServerId report_server_id();
    void restart_communication();
    std::uint16_t return_diag_register();
    void force_listen_only();
    void clear_overrun();

    // Firmware loading. Waits go through sleep(), replaceable with set_sleep().
    void set_sleep(SleepFn fn) { sleep_ = std::move(fn); }
    void sleep(double seconds) const { sleep_(seconds); }

    // Unlocks (key: the argument, else f_key) and enters the bootloader,
    // retrying every 0.1 s for `timeout` seconds. Failure: ModbusError.
    void invoke_bootloader(std::optional<long> key = std::nullopt, double timeout = 3.0);
    // Checks the whole file (devices::validate_firmware: records, data, end of
    // file) before any request, enters the bootloader, erases, transfers every
    // record to BT_HEX_LINE_ADDR, optionally at PROG_BAUDRATE ("high_speed").
    // Does not start the application.
    void bt_program(const std::vector<std::string>& hex_lines, const std::string& speed = "normal",
                    const ProgressFn& progress = {});
    // Checks the whole file, then one request per record, five tries each.
    void write_lines(const std::vector<std::string>& lines, long reg_addr, const ProgressFn& progress = {});
    void turn_to_high_speed();
    void back_to_initial_speed();
    // True from the moment HIGH_SPEED is sent (whether the device
    // acknowledged it or not) until the device is known to be back at the
    // link's initial rate: a failure meanwhile may have left it at
    // PROG_BAUDRATE.
    bool speed_raised() const { return speed_raised_; }
    void speed_lowered() { speed_raised_ = false; }
    static std::vector<std::uint8_t> hex_line_to_byte_list(std::string_view line);

protected:
    trov_modbus::Modbus& link() const;
    // First record of that type and name, for kinds whose own operations read it.
    const Register* find_register_or_null(const std::string& name) const;
    // Erases with `erase_cmd`, then writes the lines to `reg_addr`.
    void erase_and_transfer(const std::vector<std::string>& hex_lines, const std::string& speed,
                            const std::string& erase_cmd, long reg_addr, const ProgressFn& progress);
    static void check_speed(const std::string& speed);

private:
    // One record, five tries; see firmware.cpp.
    void write_record(const std::vector<std::uint16_t>& words, long reg_addr, std::size_t line_number);
    // An echo request with a value never used before in this run; it is
    // answered only after everything sent before it. ModbusError otherwise.
    void bring_line_in_step();

    const DeviceKind& kind_;
    int modbus_addr_ = 1;
    SleepFn sleep_;
    std::uint16_t last_step_probe_ = 0;
    bool speed_raised_ = false;
};

}  // namespace devices
