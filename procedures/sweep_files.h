// What a characterisation sweep measures and how it is kept: its settings,
// its points, the fixed voltage list, and the two CSV files (a list of
// points and a matrix of energies by flash time and voltage).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace procedures {

// The charge voltages of every sweep, in V, in sweep order.
const std::vector<int>& sweep_voltages();

// Taken at START and kept until the next START.
struct SweepSettings {
    int start_ftime = 40;  // µs
    int stop_ftime = 998;  // µs
    int increment = 2;     // µs
    int min_period = 100;  // ms
    int power = 20;        // W, target mean power
    int max_energy = 90;   // J
};

struct SweepPoint {
    int voltage = 0;    // V
    int ftime = 0;      // µs
    double energy = 0;  // J
};

// An energy as the files and the console write it: the shortest decimal
// that reads back to the same value, ".0" on whole values (0.07, 2.5, 1.0).
std::string energy_text(double energy);

// Header "voltage, ftime, energy", then "155 , 40 , 0.07" per point, in
// measurement order. Lines end with "\n".
std::string sweep_list_csv(const std::vector<SweepPoint>& points);

// Header "ftime, 155, 160, ..., 288", then one line per flash time
// f = start, start + increment, ... while f < stop + increment: f, then for
// each voltage the energy of the first point at that voltage and f, or 0
// where none was measured. Without settings (no START yet) the header only.
std::string sweep_matrix_csv(const std::optional<SweepSettings>& settings, const std::vector<SweepPoint>& points);

}  // namespace procedures
