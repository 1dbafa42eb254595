// The characterisation sweep without its window: for each voltage of the
// fixed list, one flash per flash time from the start value up in fixed
// increments, the energy of each flash read back, and the flashes paced so
// that the mean power stays below a target. Time comes from an injected
// clock, so a test runs a whole sweep at once and a window runs it on its
// event loop's timer.
//
//   procedures::Sweep sweep(device, factory_key, clock, std::cout);
//   sweep.start(settings);   // UNLOCK, MODE to fixed flash time, first point
//   ...                      // each point schedules the next on the clock
//   sweep.stop();            // what START found put back, LOCK
//
// A run writes its console lines to the given stream: "START", one
// "Voltage:  155 Ftime:  40   Energy:  0.07" per point, "End of the voltage
// list", "END".
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "devices/device.h"
#include "procedures/outcome.h"
#include "procedures/sweep_files.h"
#include "procedures/sweep_progress.h"

namespace procedures {

// Where a sweep's time comes from.
class SweepClock {
public:
    virtual ~SweepClock() = default;
    // Calls `due` once, `ms` milliseconds from now, from the event loop. A
    // sweep keeps at most one call pending.
    virtual void after(long ms, std::function<void()> due) = 0;
    // Drops the pending call, if any.
    virtual void cancel() = 0;
    // Blocks for `ms` milliseconds: the wait between a flash and its reading.
    virtual void pause(long ms) = 0;
    // Milliseconds on a steady clock.
    virtual double now_ms() const = 0;
};

// The registers a sweep works with, in the order it first uses them.
inline constexpr const char* sweep_registers[] = {"MODE", "TARGET_VOLT.", "FTIME_PRESET", "FLASH_ENERGY"};
// Those the kind's map lacks; empty when the kind can be swept.
std::vector<std::string> missing_sweep_registers(const devices::Device& device);

// Units of FLASH_ENERGY per joule, from its display format: "/100" with
// unit "J" is hundredths of a joule (100), "dec" with unit "J" whole joules
// (1), any "/N" N. Anything else is a core::ValueError. A reading in joules
// is the register's value divided by it, as 7 / 100 = 0.07.
double energy_divisor(const devices::RegisterDef& flash_energy);

// The pause after a flash of `energy` J: the time in which that energy is
// delivered at the target power, never shorter than the minimum period;
// max(min_period, floor(1000 · energy / power)) ms.
long sweep_period(const SweepSettings& settings, double energy);

enum class SweepEnd { end_of_list, stopped, failed };

class Sweep {
public:
    struct Hooks {
        std::function<void(const SweepPoint&)> point;  // after each point is stored
        std::function<void(SweepEnd)> ended;           // after the device is locked again
    };

    Sweep(devices::Device& device, std::optional<long> f_key, SweepClock& clock, std::ostream& out);
    // A run still in progress ends as with STOP (no hooks are called).
    ~Sweep();
    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;

    void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Starts a run from the first voltage with an empty list of points.
    // Refused, with nothing sent and the points of the last run kept:
    // while a run is in progress; start flash time above stop ("ftime curve
    // settings error" on the stream); a voltage of the list outside 140 to
    // 290 V ("Error in the voltage list"); an increment or power below 1; a
    // kind whose map lacks MODE, FTIME_PRESET or FLASH_ENERGY ("Undefined
    // register name {name}"). Then UNLOCK with the key; MODE, TARGET_VOLT.
    // and FTIME_PRESET read; MODE written back AND 252 (fixed flash time, no
    // automatic sequence); "START", the first point. Refusals other than the two stream lines, and a failure of
    // those requests, are logged "Sequence not started: {exc}".
    Outcome start(const SweepSettings& settings);

    // Ends the run. Between two points it ends at once; during a point (the
    // log may let a click in) the run ends when that point is over, before
    // another flash.
    void stop();

    bool running() const { return state_ != State::idle; }
    // The points of the current or last run, in measurement order.
    const std::vector<SweepPoint>& points() const { return points_; }
    // The settings of the last run started; none before the first.
    const std::optional<SweepSettings>& settings() const { return settings_; }
    // Points done and an estimate of what remains of the run in progress.
    SweepProgress progress() const;

private:
    enum class State { idle, starting, waiting, in_point, ending };

    void take_point(bool first);
    void schedule_next(long period);
    // Every end of a run: "END", TARGET_VOLT., FTIME_PRESET and MODE put
    // back as START read them (a failure logged, the rest still done), LOCK.
    void end(SweepEnd how);

    devices::Device& device_;
    std::optional<long> f_key_;
    SweepClock& clock_;
    std::ostream& out_;
    Hooks hooks_;

    State state_ = State::idle;
    bool stop_requested_ = false;
    std::optional<SweepSettings> settings_;
    std::vector<SweepPoint> points_;
    double divisor_ = 100;
    std::map<std::string, std::uint64_t> taken_;  // as read at START
    std::size_t voltage_index_ = 0;
    int ftime_ = 0;
    double busy_ms_ = 0;  // time spent in points, for the estimate
};

}  // namespace procedures
