/*
 * Closed-form physics of the bank and tube, in µF, V, J and µs, with the capacitance clamped by
 * farads to at least 1 µF. The tube is a fixed 0.5 Ω load, so tube_flash decays the voltage
 * exponentially over the flash time, and ftime_for_energy inverts that decay. charge adds the
 * charger's constant power to the bank's ½CV² energy.
 */
#include "sim/tube_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double tube_resistance = 0.5;  // Ω

double farads(double capacitance_uf) { return std::max(capacitance_uf, 1.0) * 1e-6; }

}  // namespace

double tube_tau_us(double capacitance_uf) { return tube_resistance * farads(capacitance_uf) * 1e6; }

TubeFlash tube_flash(double capacitance_uf, double voltage, double ftime_us) {
    TubeFlash f;
    f.pre_voltage = std::max(voltage, 0.0);
    // Example: 1000 µF gives τ = 500 µs, so a 500 µs flash leaves the bank at V/e.
    f.post_voltage = f.pre_voltage * std::exp(-std::max(ftime_us, 0.0) / tube_tau_us(capacitance_uf));
    const double c = farads(capacitance_uf);
    f.energy = 0.5 * c * (f.pre_voltage * f.pre_voltage - f.post_voltage * f.post_voltage);
    return f;
}

double ftime_for_energy(double capacitance_uf, double voltage, double energy, double longest) {
    const double content = 0.5 * farads(capacitance_uf) * voltage * voltage;
    if (energy <= 0) return 0;
    if (energy >= content) return longest;
    // E = content (1 - exp(-2t/τ))
    return std::min(longest, -tube_tau_us(capacitance_uf) / 2 * std::log(1 - energy / content));
}

double charge(double capacitance_uf, double from, double target, double power, double seconds) {
    if (from >= target) return target;
    const double c = farads(capacitance_uf);
    const double energy = 0.5 * c * from * from + power * std::max(seconds, 0.0);
    return std::min(target, std::sqrt(2 * energy / c));
}

}  // namespace sim
