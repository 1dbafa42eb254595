// A flash tube discharging a capacitor bank, and the charger that fills it
// again. The tube behaves as a resistance: the bank voltage falls
// exponentially during the flash time, so the energy of a flash grows
// smoothly with voltage and flash time and saturates at the bank's whole
// content.
#pragma once

namespace sim {

struct TubeFlash {
    double pre_voltage = 0;   // V
    double post_voltage = 0;  // V
    double energy = 0;        // J taken from the bank
};

// Time constant of the discharge, in µs, for a bank of `capacitance_uf` µF.
double tube_tau_us(double capacitance_uf);

// One flash of `ftime_us` µs from a bank at `voltage` V.
TubeFlash tube_flash(double capacitance_uf, double voltage, double ftime_us);

// The flash time (µs) that takes `energy` J from a bank at `voltage` V;
// `longest` when the bank cannot give that much.
double ftime_for_energy(double capacitance_uf, double voltage, double energy, double longest);

// Bank voltage `seconds` after a flash left it at `from` V, a charger of
// `power` W aiming at `target` V.
double charge(double capacitance_uf, double from, double target, double power, double seconds);

}  // namespace sim
