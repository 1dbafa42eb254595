// How far a characterisation sweep has come and what is left of it. The
// points still to come are not known in advance (a flash above the maximum
// energy moves the sweep to the next voltage), so they are foreseen from the
// curves measured so far: a flash takes its energy from a bank charged to
// the voltage, so the energy at a flash time grows with the voltage squared.
#pragma once
#include <cstddef>
#include <vector>

#include "procedures/sweep_files.h"

namespace procedures {

struct SweepProgress {
    int done = 0;        // points measured in this run
    int to_go = 0;       // points foreseen until the end of the list
    double ms_left = 0;  // time foreseen until the end of the list
};

// What remains from the point due next (`voltage_index` into the voltage
// list, `ftime`) to the end of the list. The energy foreseen at a voltage
// and flash time is the one measured at that flash time at the most recent
// voltage, scaled by the ratio of the voltages squared; where no voltage has
// one yet, the last point's, also scaled by the ratio of the flash times.
// Each point takes the longer of its pause and `point_ms` (the bus time of
// one point); a voltage ends at its first point foreseen above the maximum
// energy.
SweepProgress foresee(const SweepSettings& settings, const std::vector<SweepPoint>& points, std::size_t voltage_index,
                      int ftime, double point_ms);

}  // namespace procedures
