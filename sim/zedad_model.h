// A Ze-DAD as its firmware behaves on the bus: the common firmware core
// plus the LED flash fed from its capacitor bank and the Ze-DAD's
// supervision values.
#pragma once
#include <optional>

#include "sim/firmware_core.h"
#include "sim/flash_model.h"

namespace sim {

class ZeDadModel : public FirmwareCore {
public:
    ZeDadModel(const KindProfile& profile, const ModelConfig& config, std::optional<NonVolatile> memory);

private:
    // Supervision (zedad_supervision.cpp)
    std::vector<std::uint16_t> supervision(Clock::time_point now) override;
    std::uint16_t error_flags(Clock::time_point now) const override;
    bool ready(Clock::time_point now) const override;
    std::uint16_t config_errors() const;
    double capacitor_voltage(Clock::time_point now) const;

    void flash(Clock::time_point now) override;
    void on_restart(Clock::time_point now) override;

    // The last flash and the charge of the bank.
    std::optional<FlashResult> last_flash_;
    double mean_energy_ = 0;
    std::uint16_t ftime_max_ = 0;
    double mean_frequency_ = 0, max_frequency_ = 0;
};

}  // namespace sim
