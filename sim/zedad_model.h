// A Ze-DAD as its firmware behaves on the bus: settings that act when
// written and persist when saved, access control, supervision values from a
// small physical model, commands, counter backups and the bootloader.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/flash_model.h"
#include "sim/map_view.h"
#include "sim/simulated_device.h"

namespace sim {

class ZeDadModel : public SimulatedDevice {
public:
    using Clock = std::chrono::steady_clock;

    // `memory`: the non-volatile content found at power-on (none: factory new).
    ZeDadModel(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory);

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
    const std::vector<std::uint16_t>& live_current_table() const override { return table_; }
    bool unlocked() const override { return unlocked_; }
    bool in_bootloader() const override { return bootloader_; }
    void override_word(std::uint16_t address, std::uint16_t value) override;
    void power_down() override;

private:
    enum class Region { settings, supervision, access, table, counters, none };
    Region region_of(int address) const;
    std::uint16_t read_word(Region region, int address, const std::vector<std::uint16_t>& supervision);
    void check_write(int address) const;
    void store_word(int address, std::uint16_t value);
    void write_record(std::span<const std::uint16_t> words);

    // Supervision (zedad_supervision.cpp)
    std::vector<std::uint16_t> supervision(Clock::time_point now);
    std::uint16_t status_word(Clock::time_point now) const;
    std::uint16_t error_flags(Clock::time_point now) const;
    std::uint16_t config_errors() const;
    double temperature(Clock::time_point now) const;
    double input_voltage(Clock::time_point now) const;
    double capacitor_voltage(Clock::time_point now) const;
    bool ready(Clock::time_point now) const;
    std::uint16_t setting(std::string_view name) const;

    // Commands (zedad_commands.cpp)
    void run_command(const std::string& name, std::uint16_t value, Outcome& outcome);
    void unlock(std::uint16_t key);
    void flash(Clock::time_point now);
    void restart(std::uint16_t cause, bool to_bootloader);
    void power_on();
    CounterRecord counter_record(Clock::time_point now) const;
    void save_counters(Clock::time_point now);
    void clear_counters(Clock::time_point now);
    void save(std::vector<std::uint16_t>& saved, const std::vector<std::uint16_t>& live, Outcome& outcome);
    void erase_program(Outcome& outcome);
    bool command_allowed(const devices::Cmd& cmd) const;

    const KindProfile& profile_;
    MapView map_;
    ModelConfig config_;
    NonVolatile saved_;
    bool saved_changed_ = false;

    std::vector<std::uint16_t> settings_, access_, table_;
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
    ImageBuilder image_builder_;

    // Life counters: restored from the backups at power-on.
    Clock::time_point powered_at_{};
    std::uint32_t start_count_ = 0;
    std::uint32_t time_before_ = 0;   // minutes before this power-on
    std::uint32_t flashes_before_ = 0;
    std::uint32_t flash_count_ = 0;   // since power-on
    std::uint16_t flash_errors_ = 0;
    std::uint16_t not_ready_count_ = 0;
    std::uint8_t nvm_corrupt_ = 0;
    std::uint8_t nvm_resets_ = 0;
    double min_temp_ = 0, max_temp_ = 0;

    // The last flash and the charge of the bank.
    std::optional<FlashResult> last_flash_;
    Clock::time_point last_flash_at_{};
    double mean_energy_ = 0;
    std::uint16_t ftime_max_ = 0;
    double mean_frequency_ = 0, max_frequency_ = 0;
    double heat_ = 0;  // °C above ambient from recent flashes

    mutable std::mt19937 noise_;
};

}  // namespace sim
