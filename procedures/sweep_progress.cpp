/*
 * Foresees the rest of a sweep by walking the voltage list from the point due next and predicting
 * each point's energy from the points measured so far. Each foreseen point adds the longer of its
 * sweep_period pause and the bus time to ms_left. The walk over a voltage stops at a point
 * foreseen above max_energy, then goes on with the next voltage.
 */
#include "procedures/sweep_progress.h"

#include <algorithm>
#include <map>

#include "procedures/sweep.h"

namespace procedures {

namespace {

double scaled(const SweepPoint& from, int voltage, int ftime) {
    // std::max with 1 keeps a zero voltage or flash time from dividing by zero. Measured 2 J at
    // 200 V and 100 µs, foreseen at 250 V and 100 µs: r = 1.25, so 2 × 1.5625 × 100 / 100 = 3.125
    // J.
    const double r = static_cast<double>(voltage) / std::max(from.voltage, 1);
    return from.energy * r * r * ftime / std::max(from.ftime, 1);
}

}  // namespace

SweepProgress foresee(const SweepSettings& settings, const std::vector<SweepPoint>& points, std::size_t voltage_index,
                      int ftime, double point_ms) {
    SweepProgress p;
    p.done = static_cast<int>(points.size());
    // A non-positive increment would loop forever, so only done is filled in.
    if (settings.increment < 1) return p;
    // The most recent point of each flash time.
    std::map<int, SweepPoint> latest;
    // Later points overwrite earlier ones at the same flash time.
    for (const SweepPoint& point : points) latest[point.ftime] = point;
    const auto energy_at = [&](int voltage, int f) {
        if (const auto it = latest.find(f); it != latest.end()) return scaled(it->second, voltage, f);
        return points.empty() ? 0.0 : scaled(points.back(), voltage, f);
    };
    const std::vector<int>& voltages = sweep_voltages();
    for (std::size_t vi = voltage_index; vi < voltages.size(); ++vi) {
        // Only the current voltage resumes at the due flash time; each later voltage starts again
        // at start_ftime, and stop_ftime itself is included.
        for (long f = vi == voltage_index ? ftime : settings.start_ftime; f <= settings.stop_ftime;
             f += settings.increment) {
            const double energy = energy_at(voltages[vi], static_cast<int>(f));
            ++p.to_go;
            p.ms_left += std::max(static_cast<double>(sweep_period(settings, energy)), point_ms);
            // The point foreseen over the maximum is counted and timed before its voltage ends.
            if (energy > settings.max_energy) break;
        }
    }
    return p;
}

}  // namespace procedures
