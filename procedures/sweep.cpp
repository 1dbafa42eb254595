/*
 * Runs the sweep as a state machine driven by the injected clock. start validates the settings and
 * the register map, then UNLOCKs. It saves MODE, TARGET_VOLT. and FTIME_PRESET into taken_, forces
 * fixed flash time and takes the first point. take_point flashes, reads the energy, advances the
 * flash time or voltage and schedules the next point through schedule_next. end restores taken_,
 * LOCKs and fires the ended hook. state_ and stop_requested_ let stop() act at once between points
 * and defer to the end of a point otherwise.
 */
#include "procedures/sweep.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "logging/logging.h"

namespace procedures {

namespace {

constexpr long reading_wait_ms = 20;  // between a flash and its energy reading
// Both voltage limits are inclusive: 140 and 290 pass start's check.
constexpr int lowest_voltage = 140;
constexpr int highest_voltage = 290;
// MODE with bits 0 and 1 cleared (fixed flash time) and nothing above bit 7
// (no automatic sequence while sweeping).
constexpr std::uint64_t sweep_mode_mask = 252;
// What a run changes on the device, read at START and given back in this
// order at every end of a run; MODE last, as it selects what the others do.
constexpr const char* restored_registers[] = {"TARGET_VOLT.", "FTIME_PRESET", "MODE"};

// Rethrows the exception being handled, so this may only be called from inside a catch block; an
// exception not derived from std::exception becomes "unknown error".
std::string error_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

std::vector<std::string> missing_sweep_registers(const devices::Device& device) {
    std::vector<std::string> missing;
    // Names are checked in sweep_registers order, so start reports the first missing one.
    for (const char* name : sweep_registers) {
        const bool found = std::any_of(device.reg_list.begin(), device.reg_list.end(),
                                       [&](const devices::Register& r) { return r.name == name; });
        if (!found) missing.emplace_back(name);
    }
    return missing;
}

double energy_divisor(const devices::RegisterDef& flash_energy) {
    // Only unit J is accepted. "dec" gives 1, and "/N" gives N when N is all digits and above
    // zero, so "/100" gives 100. "/", "/0" and "/1.5" fall through to the error.
    if (flash_energy.unit == "J") {
        if (flash_energy.pformat == "dec") return 1.0;
        if (flash_energy.pformat.size() > 1 && flash_energy.pformat[0] == '/') {
            const std::string digits = flash_energy.pformat.substr(1);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const double divisor = std::stod(digits);
                if (divisor > 0) return divisor;
            }
        }
    }
    throw core::ValueError(flash_energy.name + " is not in joules (format " + flash_energy.pformat + ", unit " +
                           flash_energy.unit + ")");
}

long sweep_period(const SweepSettings& settings, double energy) {
    // A power below 1 is treated as 1, which keeps the division defined. Example: 0.07 J at 5 W
    // gives 14 ms, so a min_period of 100 wins; 2.5 J at 10 W gives 250 ms.
    const double delivery_ms = std::floor(1000.0 * energy / std::max(settings.power, 1));
    return std::max(static_cast<long>(settings.min_period), static_cast<long>(delivery_ms));
}

Sweep::Sweep(devices::Device& device, std::optional<long> f_key, SweepClock& clock, std::ostream& out)
    : device_(device), f_key_(f_key), clock_(clock), out_(out) {}

Sweep::~Sweep() {
    // Hooks are dropped first so that destruction never calls back into the owner. A run waiting
    // for its next point is ended and restored, and the pending clock call is cancelled.
    hooks_ = {};
    if (state_ == State::waiting) end(SweepEnd::stopped);
    clock_.cancel();
}

Outcome Sweep::start(const SweepSettings& settings) {
    // Refusals from here on send nothing and leave points_ and settings_ of the last run in place.
    if (state_ != State::idle) return Outcome::failure(nullptr, "A sequence is already running", false);
    if (settings.start_ftime > settings.stop_ftime) {
        out_ << "ftime curve settings error\n" << std::flush;
        return Outcome::failure(nullptr, "ftime curve settings error", true);
    }
    const auto& voltages = sweep_voltages();
    if (std::any_of(voltages.begin(), voltages.end(),
                    [](int v) { return v < lowest_voltage || v > highest_voltage; })) {
        out_ << "Error in the voltage list\n" << std::flush;
        return Outcome::failure(nullptr, "Error in the voltage list", true);
    }
    try {
        if (settings.increment < 1) throw core::ValueError("The increment shall be at least 1 µs");
        if (settings.power < 1) throw core::ValueError("The power shall be at least 1 W");
        // Checked before UNLOCK: a kind that cannot be swept is never left open.
        for (const std::string& name : missing_sweep_registers(device_))
            throw core::ValueError("Undefined register name " + name);
        // Throws for a FLASH_ENERGY that is not in joules; the divisor then holds for the whole
        // run.
        divisor_ = energy_divisor(device_.find_register("FLASH_ENERGY"));
    } catch (const std::exception&) {
        logging::error("Sequence not started: " + error_text());
        return Outcome::failure_from_current(true);
    }

    settings_ = settings;
    points_.clear();
    stop_requested_ = false;
    voltage_index_ = 0;
    busy_ms_ = 0;
    taken_.clear();
    // From here on, stop() only sets stop_requested_, which take_point honours before flashing.
    state_ = State::starting;
    try {
        device_.execute_cmd("UNLOCK", f_key_);
        const std::uint64_t mode = device_.get("MODE");
        // Each value enters taken_ as soon as it is read, so a failure midway restores only what
        // was actually read.
        taken_["MODE"] = mode;
        for (const char* name : {"TARGET_VOLT.", "FTIME_PRESET"}) taken_[name] = device_.get(name);
        // Example: a MODE of 135 becomes 135 & 252 = 132. Bits 0 and 1 are cleared, and so is
        // anything above bit 7.
        device_.set("MODE", static_cast<long>(mode & sweep_mode_mask));
    } catch (const std::exception&) {
        const Outcome failed = Outcome::failure_from_current(true);
        logging::error("Sequence not started: " + failed.message());
        // end restores whatever taken_ holds and sends LOCK even when UNLOCK itself failed.
        end(SweepEnd::failed);
        return failed;
    }
    out_ << "START\n" << std::flush;
    take_point(true);
    return {};
}

void Sweep::stop() {
    switch (state_) {
        case State::waiting: end(SweepEnd::stopped); break;
        case State::starting:
        case State::in_point: stop_requested_ = true; break;
        case State::idle:
        case State::ending: break;
    }
}

void Sweep::take_point(bool first) {
    if (stop_requested_) return end(SweepEnd::stopped);
    state_ = State::in_point;
    const double began = clock_.now_ms();
    const std::vector<int>& voltages = sweep_voltages();
    SweepPoint point;
    try {
        if (first) {
            // Only the first point sets the initial voltage and the start flash time; later
            // voltage changes happen at the end of a point.
            device_.set_voltage(voltages[voltage_index_]);
            ftime_ = settings_->start_ftime;
        }
        device_.set("FTIME_PRESET", ftime_);
        device_.execute_cmd("FLASH");
        // This is a blocking wait before FLASH_ENERGY is read. With divisor 100, a reading of 7
        // becomes 0.07 J.
        clock_.pause(reading_wait_ms);
        point = {voltages[voltage_index_], ftime_, static_cast<double>(device_.get("FLASH_ENERGY")) / divisor_};
    } catch (const std::exception&) {
        logging::error("Sequence stopped: " + error_text());
        return end(SweepEnd::failed);
    }
    out_ << "Voltage:  " << point.voltage << " Ftime:  " << point.ftime << "   Energy:  " << energy_text(point.energy)
         << "\n"
         << std::flush;
    points_.push_back(point);

    // The pause depends on this flash's energy and is computed before ftime_ moves on.
    const long period = sweep_period(*settings_, point.energy);
    ftime_ += settings_->increment;
    // Example: start 40, stop 60 and increment 10 give flashes at 40, 50 and 60 µs. After 60,
    // ftime_ is 70 and the voltage advances. An energy above max_energy cuts a voltage short the
    // same way.
    const bool next_voltage = ftime_ > settings_->stop_ftime || point.energy > settings_->max_energy;
    if (next_voltage) {
        ++voltage_index_;
        ftime_ = settings_->start_ftime;
    }
    // The hook runs before the end-of-list check, so the last point is reported too.
    if (hooks_.point) hooks_.point(point);
    // voltage_index_ reaching the list size means every voltage is done.
    if (voltage_index_ == voltages.size()) {
        out_ << "End of the voltage list\n" << std::flush;
        return end(SweepEnd::end_of_list);
    }
    if (next_voltage) {
        try {
            device_.set_voltage(voltages[voltage_index_]);
        } catch (const std::exception&) {
            logging::error("Sequence stopped: " + error_text());
            return end(SweepEnd::failed);
        }
    }
    // Only the time inside points is summed, without the waits between them; progress() divides
    // this by the point count.
    busy_ms_ += clock_.now_ms() - began;
    // A stop() received during this point ends the run here instead of scheduling another flash.
    if (stop_requested_) return end(SweepEnd::stopped);
    schedule_next(period);
}

void Sweep::schedule_next(long period) {
    // The pause counts from the end of the point: the bank has the whole
    // period to recharge, however long the point's requests took.
    state_ = State::waiting;
    // The callback captures this; end and the destructor cancel the clock, which drops the pending
    // call.
    clock_.after(period, [this] { take_point(false); });
}

void Sweep::end(SweepEnd how) {
    // The ending state makes stop() do nothing while restoring, and cancel drops any point still
    // scheduled.
    state_ = State::ending;
    clock_.cancel();
    out_ << "END\n" << std::flush;
    // The device gets back what START found, and is closed; a setting that
    // cannot be put back does not keep the others, or the lock, from going.
    for (const char* name : restored_registers) {
        // Names that START never read are skipped, so a run that failed at UNLOCK restores nothing
        // but still sends LOCK.
        const auto it = taken_.find(name);
        if (it == taken_.end()) continue;
        try {
            device_.set(name, static_cast<long>(it->second));
        } catch (const std::exception&) {
            logging::error(std::string("Sequence end: ") + name + " not restored: " + error_text());
        }
    }
    taken_.clear();
    try {
        device_.execute_cmd("LOCK");
    } catch (const std::exception&) {
        logging::error("Sequence end: LOCK failed: " + error_text());
    }
    // Idle is set before the hook, so start accepts a new run from inside the ended hook.
    state_ = State::idle;
    stop_requested_ = false;
    if (hooks_.ended) hooks_.ended(how);
}

SweepProgress Sweep::progress() const {
    if (!settings_) return {};
    // A finished run reports only its point count, with zeros for the rest.
    if (!running()) return {static_cast<int>(points_.size()), 0, 0};
    // This is the mean time spent inside a point so far, and zero before the first point.
    const double point_ms = points_.empty() ? 0 : busy_ms_ / static_cast<double>(points_.size());
    return foresee(*settings_, points_, voltage_index_, ftime_, point_ms);
}

}  // namespace procedures
