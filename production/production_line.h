// Several stations at once: one thread per port, each with its own
// blocking link, taking devices through one checked recipe. A station's
// failure (a port that cannot be opened or is lost, a refused device) ends
// nothing but its own device. Each finished device's record line is handed
// to `record` before the station takes its next device.
#pragma once
#include "configs/json_text.h"
#include "production/device_record.h"
#include "production/recipe_check.h"
#include "production/station.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace production {

struct LineOptions {
    std::vector<std::string> ports;
    LinkSettings link;
    // Each station goes on: waits for its device to go silent (taken off)
    // and for a new one to answer, then runs again, until asked to stop.
    bool loop = false;
    std::function<void(const configs::Json& line)> record;  // written whole and flushed; throws when it cannot
    std::function<long()> next_serial;                      // shared by every station
    ProgramFacts program;
    std::chrono::milliseconds poll{300};  // how often a waiting station asks for a device
};

// What the stations say while they work. Called from the stations' own
// threads and their sessions' (station_thread first, on each of those
// threads itself), so an observer guards what it shares.
class LineObserver {
public:
    virtual ~LineObserver() = default;
    virtual void station_thread(std::size_t) {}
    virtual void step(std::size_t, const std::string&) {}
    virtual void progress(std::size_t, std::size_t, std::size_t) {}
    virtual void waiting(std::size_t, const std::string&) {}
    virtual void finished(std::size_t, const DeviceReport&) {}
    virtual void station_failed(std::size_t, const std::string&) {}
};

// The operator's stop: the first request lets each station finish its
// device and take no other; the second stops at once (each device still
// locked when it was reached).
struct StopRequest {
    std::atomic<int> count{0};
    bool finish() const { return count.load() >= 1; }
    bool now() const { return count.load() >= 2; }
};

struct LineSummary {
    int passed = 0;
    int failed = 0;  // devices failed, and stations that could not work
    std::chrono::steady_clock::duration time{};
};

LineSummary run_line(const CheckedRecipe& recipe, const LineOptions& options, LineObserver& observer,
                     const StopRequest& stop);

}  // namespace production
