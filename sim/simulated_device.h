// A device kind as the engine runs it: the bus side (Device) plus what the
// simulator's control interface inspects and the power cycle.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/kind_profile.h"
#include "sim/nonvolatile.h"

namespace sim {

struct ModelConfig {
    std::optional<int> address;  // none: the saved address preset
    long baudrate = 19200;
    std::uint16_t factory_key = 0;
    std::chrono::milliseconds erase_time{200};
    std::chrono::milliseconds restart_time{30};
    std::uint32_t seed = 1;
    // Two-processor kinds: the second processor's timing, a first-processor
    // bootloader revision other than the profile's (hundredths: 3 is 0.03),
    // and an HT that never answers.
    std::chrono::milliseconds ht_start_time{300};
    std::chrono::milliseconds ht_switch_time{200};
    std::chrono::milliseconds ht_record_time{2};
    std::optional<std::uint16_t> bt_boot_revision;
    bool no_ht = false;
};

class SimulatedDevice : public Device {
public:
    virtual const NonVolatile& saved() const = 0;
    // Set when the non-volatile content changed since the last take.
    virtual bool take_saved_changed() = 0;
    virtual const std::vector<std::uint16_t>& live_settings() const = 0;
    virtual const std::vector<std::uint16_t>& live_access() const = 0;
    // The live table of that name; a name the kind lacks is a core::KeyError.
    virtual const std::vector<std::uint16_t>& live_table(const std::string& name) const = 0;
    virtual bool unlocked() const = 0;
    virtual bool in_bootloader() const = 0;
    // The second processor's state; off on kinds that have none.
    virtual HtState ht_state() const { return HtState::off; }
    // Pins a word to a value as a master would read it.
    virtual void override_word(std::uint16_t address, std::uint16_t value) = 0;
    // Power is going away: back up what the device backs up.
    virtual void power_down() = 0;
};

// The device of the profile's kind; `memory` is what it finds at power-on
// (none: fresh from the factory).
std::unique_ptr<SimulatedDevice> make_device(const KindProfile& profile, const ModelConfig& config,
                                             std::optional<NonVolatile> memory);

// The content of a device fresh from the factory, by its profile.
NonVolatile factory_memory(const KindProfile& profile);

}  // namespace sim
