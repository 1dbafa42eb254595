// The simulator's serving loop: reads the pty, cuts frames, lets the RTU
// slave and the device model answer, spoils replies on demand, paces them
// like a real line and keeps the state file up to date.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sim/pty.h"
#include "sim/rtu_slave.h"
#include "sim/simulator.h"
#include "sim/simulated_device.h"
#include "trov_modbus/exact_wait.h"

namespace sim {

class Engine {
public:
    explicit Engine(Options options);
    ~Engine();

    void start();
    void stop();
    bool running() const { return thread_.joinable(); }
    std::string slave_path() const;

    // Runs `f(model, slave)` under the engine's lock.
    template <typename F>
    auto with_device(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(*model_, *slave_);
    }
    template <typename F>
    auto with_device(F&& f) {
        std::lock_guard lock(mutex_);
        return f(*model_, *slave_);
    }

    // Another device on the same line, as a technician swaps one behind an
    // adapter that stays plugged in: a fresh device of `kind` (factory
    // memory, no state file) answers from the next request on.
    void replace_device(const std::string& kind);

    FaultPlan& faults() { return faults_; }
    void set_silent(bool silent) { silent_ = silent; }
    std::uint64_t requests_seen() const { return requests_seen_; }
    std::uint64_t faults_injected() const { return faults_injected_; }

private:
    // A new slave on model_, its write filter the fault plan's.
    void attach_slave();
    void serve();
    void process(const FrameAssembler::Frame& frame);
    std::optional<LineError> line_mismatch(const LineSettings& settings) const;
    void send(const Bytes& reply, long baudrate);
    // Serving goes on when a save fails (the error is shown); at start it throws.
    void persist_if_changed(bool fail_loudly = false);
    void trace(const std::string& line) const;
    // Sleeps until `deadline` or until stop() is called.
    void pause_until(std::chrono::steady_clock::time_point deadline);
    // The same, ending on the deadline rather than when the thread is woken:
    // wire timing, where a byte time at 460800 baud is shorter than a
    // wake-up's lateness.
    void pace_until(std::chrono::steady_clock::time_point deadline);

    Options options_;
    const KindProfile* profile_;
    mutable std::mutex mutex_;
    std::unique_ptr<SimulatedDevice> model_;
    std::unique_ptr<RtuSlave> slave_;
    bool replaced_ = false;  // under mutex_
    FaultPlan faults_;
    std::optional<Fault> armed_;  // from the device's own test commands

    std::unique_ptr<PtyLine> pty_;
    std::unique_ptr<SlaveLink> link_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint64_t> requests_seen_{0};
    std::atomic<std::uint64_t> faults_injected_{0};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    trov_modbus::ExactWait pacer_;
};

}  // namespace sim
