// A simple physical model of one LED flash fed from the storage capacitor
// bank: the LEDs draw a constant current for the flash time, the bank
// voltage drops by the charge taken, and the charger brings it back.
#pragma once

namespace sim {

struct FlashResult {
    double pre_voltage = 0;   // V
    double post_voltage = 0;  // V
    double energy = 0;        // J taken from the bank
    double power = 0;         // W, mean over the flash
    bool starved = false;     // the bank ran dry before the flash time was over
};

// capacitance in µF, current in mA, flash time in µs.
FlashResult flash_once(double capacitance_uf, double voltage, double current_ma, double ftime_us);

// Bank voltage `seconds` after a flash left it at `from`, the charger aiming
// at `target` with time constant `tau` seconds.
double recharge(double from, double target, double seconds, double tau);

}  // namespace sim
