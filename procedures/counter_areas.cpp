/*
 * Classifies each counter area and turns it into text for the viewer and the CSV export. state_of
 * picks the state in a fixed order; state_name and area_texts render it; areas_csv builds one line
 * per area from both. Empty and unreadable areas carry no numbers anywhere, while valid and
 * corrupt areas both show their decoded values.
 */
#include "procedures/counter_areas.h"

namespace procedures {

AreaState state_of(const devices::Area& area) {
    // Erased is tested before read_error, so an area that is both counts as empty.
    if (area.isempty()) return AreaState::empty;
    if (area.read_error) return AreaState::error;
    return area.isvalid() ? AreaState::valid : AreaState::corrupt;
}

std::string_view state_name(AreaState state) {
    switch (state) {
        case AreaState::empty: return "empty";
        case AreaState::error: return "error";
        case AreaState::valid: return "valid";
        // corrupt falls through to the return after the switch, which also catches any value
        // outside the enum.
        case AreaState::corrupt: break;
    }
    return "corrupt";
}

std::array<std::string, 6> area_texts(const devices::Area& area) {
    switch (state_of(area)) {
        case AreaState::empty: return {"Empty", "Empty", "Empty", "Empty", "Empty", "Empty"};
        case AreaState::error: return {"Error", "Error", "Error", "Error", "Error", "Error"};
        // valid and corrupt both reach the numbers, so a corrupt area still shows what it holds; a
        // minimum of -5 gives "-5°C".
        default: break;
    }
    return {std::to_string(area.start_count()),     std::to_string(area.time_count()),
            std::to_string(area.flash_count()),     std::to_string(area.min_temp()) + "°C",
            std::to_string(area.max_temp()) + "°C", std::to_string(area.crc())};
}

std::string areas_csv(const std::vector<devices::Area>& areas) {
    std::string csv = "area,start count,time count,flash count,min,max,CRC,state\n";
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const devices::Area& a = areas[i];
        const AreaState state = state_of(a);
        csv += std::to_string(i) + ',';
        if (state == AreaState::empty || state == AreaState::error) {
            // Six commas fill the six number columns, so the line keeps its eight fields, e.g.
            // "3,,,,,,,empty".
            csv += ",,,,,,";
        } else {
            // Each value is widened to long long so one loop writes them all; every number gets a
            // trailing comma, leaving the state as the last field.
            for (const long long n : {static_cast<long long>(a.start_count()), static_cast<long long>(a.time_count()),
                                      static_cast<long long>(a.flash_count()), static_cast<long long>(a.min_temp()),
                                      static_cast<long long>(a.max_temp()), static_cast<long long>(a.crc())})
                csv += std::to_string(n) + ',';
        }
        csv += state_name(state);
        csv += '\n';
    }
    return csv;
}

}  // namespace procedures
