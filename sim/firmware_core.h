// What every simulated kind's firmware does alike, driven by its map and
// profile: memory regions (settings, supervision, access bitmap, tables,
// counter areas), access control, saves, restarts, the baud switch, the
// bootloader of the processor on the bus and its HEX records, the life
// counters and their backups. A kind adds its supervision values, its flash
// and its own commands.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/map_view.h"
#include "sim/simulated_device.h"

namespace sim {

class FirmwareCore : public SimulatedDevice {
public:
    using Clock = std::chrono::steady_clock;

    // Device
    int address() const override { return address_; }
    long baudrate() const override { return baudrate_; }
    bool deaf(Clock::time_point now) const override { return now < deaf_until_; }
    std::vector<std::uint16_t> read_holding(std::uint16_t address, std::uint16_t count) override;
    void write_holding(std::uint16_t address, std::span<const std::uint16_t> values, Outcome& outcome) override;
    void write_coil(std::uint16_t coil, std::uint16_t value, Outcome& outcome) override;
    IdentityObjects identification() const override;
    std::string server_id() const override;
    void line_error(LineError error) override;
    std::optional<Fault> take_reply_fault() override;

    // SimulatedDevice
    const NonVolatile& saved() const override { return saved_; }
    bool take_saved_changed() override;
    const std::vector<std::uint16_t>& live_settings() const override { return settings_; }
    const std::vector<std::uint16_t>& live_access() const override { return access_; }
    const std::vector<std::uint16_t>& live_table(const std::string& name) const override;
    bool unlocked() const override { return unlocked_; }
    bool in_bootloader() const override { return bootloader_; }
    void override_word(std::uint16_t address, std::uint16_t value) override;
    void power_down() override;

protected:
    // `memory`: the non-volatile content found at power-on (none: factory new).
    // Kinds call power_on() at the end of their own constructor.
    FirmwareCore(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory);
    void power_on();

    // The supervision block from ro_reg_base_addr, computed when read.
    virtual std::vector<std::uint16_t> supervision(Clock::time_point now) = 0;
    virtual void flash(Clock::time_point now) = 0;
    // A command of the kind's own; false when the core should run it.
    virtual bool kind_command(const std::string& name, std::uint16_t value, Outcome& outcome);
    // A HEX record for a processor that is not on the bus.
    virtual void relay_record(Processor processor, std::span<const std::uint16_t> words, Outcome& outcome);
    // The kind's part of a restart, after the core's; `now` is its time.
    virtual void on_restart(Clock::time_point now);
    virtual bool ready(Clock::time_point now) const = 0;
    // The ERROR_FLAGS bits the kind sets from its state besides the latched ones.
    virtual std::uint16_t error_flags(Clock::time_point now) const = 0;

    // Helpers for kinds.
    std::uint16_t setting(std::string_view name) const;
    std::vector<std::uint16_t>& table(const std::string& name);
    void restart(std::uint16_t cause, bool to_bootloader);
    // Programs one record into a processor's memory; refuses like a bootloader would.
    void program_record(Processor processor, std::span<const std::uint16_t> words);
    void erase_program(Processor processor, Outcome& outcome);
    double temperature(Clock::time_point now) const;
    double input_voltage(Clock::time_point now) const;
    void add_heat(double joules, Clock::time_point now);
    std::uint32_t minutes_on(Clock::time_point now) const;
    // STATUS bits every kind shares, by label (Configured, Ready, Bootloader ...).
    std::uint16_t common_status(Clock::time_point now, std::uint16_t config_errors) const;
    // What every supervision block holds: the life counters and temperatures.
    void put_common(std::vector<std::uint16_t>& block, Clock::time_point now);

    const KindProfile& profile_;
    MapView map_;
    ModelConfig config_;
    NonVolatile saved_;
    bool saved_changed_ = false;

    std::vector<std::uint16_t> settings_, access_;
    std::map<std::string, std::vector<std::uint16_t>> tables_;
    std::map<std::uint16_t, std::uint16_t> overrides_;
    int address_ = 1;
    long baudrate_ = 19200;
    bool unlocked_ = false;
    bool bootloader_ = false;
    bool initialized_ = true;
    bool forced_ready_ = false;
    std::uint16_t reset_source_ = 1;  // power on
    std::uint16_t com_errors_ = 0;
    std::uint16_t latched_errors_ = 0;
    std::uint16_t failures_ = 0;
    std::optional<Fault> reply_fault_;
    Clock::time_point deaf_until_{};
    std::map<Processor, ImageBuilder> image_builders_;

    // Life counters: restored from the backups at power-on.
    Clock::time_point powered_at_{};
    std::uint32_t start_count_ = 0;
    std::uint32_t time_before_ = 0;  // minutes before this power-on
    std::uint32_t flashes_before_ = 0;
    std::uint32_t flash_count_ = 0;  // since power-on
    std::uint16_t flash_errors_ = 0;
    std::uint16_t not_ready_count_ = 0;
    std::uint8_t nvm_corrupt_ = 0;
    std::uint8_t nvm_resets_ = 0;
    double min_temp_ = 0, max_temp_ = 0;
    double heat_ = 0;  // °C above ambient from recent flashes
    Clock::time_point last_flash_at_{};

    mutable std::mt19937 noise_;

private:
    enum class Region { settings, supervision, access, table, counters, none };
    struct Place {
        Region region = Region::none;
        std::string table;  // for Region::table
        int offset = 0;     // from the region's start
    };
    Place place_of(int address) const;
    std::uint16_t read_word(const Place& place, const std::vector<std::uint16_t>& supervision);
    void check_write(int address, const Place& place) const;
    void store_word(const Place& place, std::uint16_t value);
    void run_command(const std::string& name, std::uint16_t value, Outcome& outcome);
    bool command_allowed(const devices::Cmd& cmd) const;
    void unlock(std::uint16_t key);
    CounterRecord counter_record(Clock::time_point now) const;
    void save_counters(Clock::time_point now);
    void clear_counters(Clock::time_point now);
    void save_tables(Outcome& outcome);
    void save(std::vector<std::uint16_t>& saved, const std::vector<std::uint16_t>& live, Outcome& outcome);
};

}  // namespace sim
