/*
 * Builds the two CSV texts of a sweep from its measured points. One is a flat list in measurement
 * order. The other is a matrix with one row per flash time and one column per voltage from the
 * fixed list. Both write energies through energy_text, so the files and the console agree. The
 * matrix takes its rows from the START settings.
 */
#include "procedures/sweep_files.h"

#include <map>
#include <utility>

#include "configs/json_text.h"

namespace procedures {

const std::vector<int>& sweep_voltages() {
    static const std::vector<int> voltages = {155, 160, 164, 168, 172, 177, 181, 185, 189, 194, 198,
                                              202, 207, 211, 215, 219, 224, 228, 232, 236, 241, 245,
                                              249, 253, 258, 262, 266, 271, 275, 279, 283, 288};
    return voltages;
}

std::string energy_text(double energy) { return configs::format_float(energy); }

std::string sweep_list_csv(const std::vector<SweepPoint>& points) {
    std::string csv = "voltage, ftime, energy\n";
    for (const SweepPoint& p : points)
        csv += std::to_string(p.voltage) + " , " + std::to_string(p.ftime) + " , " + energy_text(p.energy) + "\n";
    return csv;
}

std::string sweep_matrix_csv(const std::optional<SweepSettings>& settings, const std::vector<SweepPoint>& points) {
    std::string csv = "ftime";
    for (const int v : sweep_voltages()) csv += ", " + std::to_string(v);
    csv += "\n";
    // An increment below 1 would never move f forward, so it also gives the header alone.
    if (!settings || settings->increment < 1) return csv;

    // The first point of each (voltage, flash time) counts.
    std::map<std::pair<int, int>, double> first;
    // emplace leaves an existing key as it is, so a later point at the same voltage and flash time
    // never replaces the first.
    for (const SweepPoint& p : points) first.emplace(std::make_pair(p.voltage, p.ftime), p.energy);

    // Spin box values keep this well inside int; long guards the sum anyway.
    const long end = static_cast<long>(settings->stop_ftime) + settings->increment;
    // With start 40, stop 998 and increment 2, end is 1000 and the rows are 40, 42, ..., 998. With
    // start 40, stop 41 and increment 2, end is 43 and the rows are 40 and 42, so the last row can
    // pass stop by less than one increment.
    for (long f = settings->start_ftime; f < end; f += settings->increment) {
        csv += std::to_string(f);
        for (const int v : sweep_voltages()) {
            const auto it = first.find({v, static_cast<int>(f)});
            csv += ", " + (it == first.end() ? std::string("0") : energy_text(it->second));
        }
        csv += "\n";
    }
    return csv;
}

}  // namespace procedures
