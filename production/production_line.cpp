/*
 * Runs one thread per port, each driving its own Station through devices of one checked recipe and
 * writing each device's record line before it takes the next. Threads share only the observer, the
 * stop request and a mutex-guarded tally of passes and failures. An exception ends only its own
 * station, which is counted as one failure. run_line returns once every thread has been joined.
 */
#include "production/production_line.h"

#include "logging/logging.h"

#include <mutex>
#include <thread>

namespace production {

namespace {

// Counts passes and failures from every station thread under one mutex.
class Tally {
public:
    void add(bool passed) {
        const std::lock_guard<std::mutex> lock(mutex_);
        (passed ? summary_.passed : summary_.failed) += 1;
    }
    LineSummary summary() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return summary_;
    }

private:
    mutable std::mutex mutex_;
    LineSummary summary_;
};

// Waits until `answers` gives `wanted` or the operator stops; false when stopped.
bool wait_for(Station& station, bool wanted, const LineOptions& options, const StopRequest& stop) {
    // The first stop request ends a wait at the next poll, so a station never waits past it.
    while (!stop.finish()) {
        if (station.device_answers() == wanted) return true;
        std::this_thread::sleep_for(options.poll);
    }
    return false;
}

void run_station(std::size_t i, const CheckedRecipe& recipe, const LineOptions& options, LineObserver& observer,
                 const StopRequest& stop, Tally& tally) {
    observer.station_thread(i);
    const std::string& port = options.ports[i];
    try {
        StationHooks hooks;
        // The callbacks capture the station index by value; the observer and stop reference stay
        // valid because run_line joins every thread before returning.
        hooks.step = [&observer, i](const std::string& s) { observer.step(i, s); };
        hooks.progress = [&observer, i](std::size_t w, std::size_t t) { observer.progress(i, w, t); };
        hooks.next_serial = options.next_serial;
        hooks.stop_now = [&stop] { return stop.now(); };
        // The station's procedures log from its session's thread.
        hooks.session_thread = [&observer, i] { observer.station_thread(i); };
        Station station(recipe, port, options.link, std::move(hooks));
        for (;;) {
            const DeviceReport report = station.run_device();
            // The line is on disk before the station takes another device.
            options.record(record_line(recipe, report, options.program));
            tally.add(report.passed);
            observer.finished(i, report);
            // Without loop, or once a first stop was asked, the station ends after the device just
            // recorded.
            if (!options.loop || stop.finish()) return;
            observer.waiting(i, "take the device off");
            // The device must first go silent, then a new one must answer, so the same device is
            // not run twice.
            if (!wait_for(station, false, options, stop)) return;
            observer.waiting(i, "waiting for the next device");
            if (!wait_for(station, true, options, stop)) return;
        }
    } catch (const std::exception& e) {
        logging::error("Station " + port + " stopped: " + e.what());
        tally.add(false);
        observer.station_failed(i, e.what());
    }
}

}  // namespace

LineSummary run_line(const CheckedRecipe& recipe, const LineOptions& options, LineObserver& observer,
                     const StopRequest& stop) {
    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    std::vector<std::thread> stations;
    for (std::size_t i = 0; i < options.ports.size(); ++i)
        stations.emplace_back([&, i] { run_station(i, recipe, options, observer, stop, tally); });
    for (std::thread& t : stations) t.join();
    LineSummary summary = tally.summary();
    // Elapsed time uses the steady clock, so wall-clock changes do not alter it.
    summary.time = std::chrono::steady_clock::now() - start;
    return summary;
}

}  // namespace production
