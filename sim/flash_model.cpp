/*
 * Models one flash as a constant current draining a capacitor bank, then the charger's exponential
 * recovery; e.g. 6600 µF at 250 V, 10 A for 2000 µs takes 0.02 C, drops about 3.03 V and yields
 * about 4.97 J.
 */
#include "sim/flash_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

FlashResult flash_once(double capacitance_uf, double voltage, double current_ma, double ftime_us) {
    FlashResult r;
    r.pre_voltage = voltage;
    // A capacitance below 1 µF is raised to 1 µF, so the division below never meets zero.
    double farads = std::max(capacitance_uf, 1.0) * 1e-6;
    double charge = current_ma * 1e-3 * ftime_us * 1e-6;  // coulombs
    double drop = charge / farads;
    r.starved = drop >= voltage;
    r.post_voltage = std::max(voltage - drop, 0.0);
    r.energy = 0.5 * farads * (voltage * voltage - r.post_voltage * r.post_voltage);
    r.power = ftime_us > 0 ? r.energy / (ftime_us * 1e-6) : 0.0;
    return r;
}

double recharge(double from, double target, double seconds, double tau) {
    // A tau of zero or less means an instant recharge; negative seconds count as none.
    if (tau <= 0) return target;
    return target + (from - target) * std::exp(-std::max(seconds, 0.0) / tau);
}

}  // namespace sim
