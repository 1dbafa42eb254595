// flashsvc areas: the 128 counter areas, as a table or in the counter
// viewer's CSV layout.
#include "device_commands.h"

#include "devices/nvm_model.h"
#include "procedures/counter_areas.h"

#include <cstdio>

namespace flashsvc {

namespace {

// The CSV's columns, aligned for reading on a terminal.
void print_table(const std::vector<devices::Area>& areas, std::ostream& out) {
    char line[160];
    std::snprintf(line, sizeof line, "%4s %11s %11s %11s %5s %5s %6s  %s\n", "area", "start count", "time count",
                  "flash count", "min", "max", "CRC", "state");
    out << line;
    for (std::size_t k = 0; k < areas.size(); ++k) {
        const devices::Area& a = areas[k];
        const procedures::AreaState state = procedures::state_of(a);
        const std::string name(procedures::state_name(state));
        if (state == procedures::AreaState::empty || state == procedures::AreaState::error) {
            std::snprintf(line, sizeof line, "%4zu %11s %11s %11s %5s %5s %6s  %s\n", k, "", "", "", "", "", "",
                          name.c_str());
        } else {
            std::snprintf(line, sizeof line, "%4zu %11u %11u %11u %5d %5d %6u  %s\n", k, a.start_count(),
                          a.time_count(), a.flash_count(), a.min_temp(), a.max_temp(), unsigned{a.crc()}, name.c_str());
        }
        out << line;
    }
}

}  // namespace

int run_areas(const CliArgs& args, bool csv, Streams s) {
    DeviceSession session(args, s, true);
    std::vector<devices::Area> areas;
    if (!session.run(session::Use::read, [&](devices::Device& device) { areas = devices::read_areas(device); }))
        return 1;
    if (csv) s.out << procedures::areas_csv(areas);
    else print_table(areas, s.out);
    // Unreadable areas have been logged, packet by packet.
    for (const devices::Area& a : areas)
        if (a.read_error) return 1;
    return 0;
}

}  // namespace flashsvc
