/*
 * Runs a device session against a simulated device on a pty and records what happened on both
 * sides. The constructor starts the simulator, wraps its trace so each received request is kept,
 * builds a Modbus link with no port yet and a driver from the configuration, and hands both to a
 * DeviceSession whose observer is `told`. Jobs go through `run`, which waits for the end of each
 * job; `open` must run before any job that talks to the device. Told and the frame list are filled
 * from other threads, so each keeps a mutex and its readers return copies.
 */
#include "tests/session/session_fixture.h"

#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "trov_modbus/modbus.h"

#include <stdexcept>

namespace session_test {

// Picks the first configuration whose kind matches and whose RELEASE is "customer"; no match is a
// logic_error, so a test of an unknown kind fails at once instead of driving a wrong map.
const configs::Configuration& customer_config_of(const std::string& kind) {
    for (const configs::Configuration* c : configs::all_configurations())
        if (c->kind == kind && c->RELEASE == "customer") return *c;
    throw std::logic_error("no configuration of " + kind);
}

std::vector<Told::Reached> Told::reached() const {
    // Copies under the lock, so a test reading while the session thread appends never sees a
    // vector being grown.
    const std::lock_guard lock(mutex_);
    return reached_;
}

std::vector<std::string> Told::lost() const {
    const std::lock_guard lock(mutex_);
    return lost_;
}

std::vector<std::string> Told::feedback_events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

void Told::device_reached(const devices::KindCheck& check, bool new_device) {
    const std::lock_guard lock(mutex_);
    reached_.push_back({check.verdict, new_device});
}

void Told::port_lost(const std::string& port) {
    const std::lock_guard lock(mutex_);
    lost_.push_back(port);
}

void Told::feedback(const trov_modbus::Feedback& record) {
    // Feedback with no event is dropped, so feedback_events only ever holds events.
    if (!record.event) return;
    const std::lock_guard lock(mutex_);
    events_.push_back(*record.event);
}

SimulatedSession::SimulatedSession(const std::string& device_kind, const configs::Configuration& config,
                                   sim::Options options, session::SessionOptions session_options) {
    options.kind = device_kind;
    // Any trace the caller already set is still called first. After that only lines starting with
    // "rx " are kept, with the prefix cut, e.g. "rx 01 06 00 10" is stored as "01 06 00 10".
    options.trace = [this, also = options.trace](const std::string& line) {
        if (also) also(line);
        if (line.rfind("rx ", 0) != 0) return;
        const std::lock_guard lock(frames_mutex_);
        frames_.push_back(line.substr(3));
    };
    sim_ = std::make_unique<sim::Simulator>(received.watching(options));
    sim_->start();
    // No port is given here, so the link cannot talk until `open` runs a job that opens the
    // simulator's pty; 19200 baud, 0.1 s time-out.
    auto link = std::make_unique<trov_modbus::Modbus>(std::nullopt, 19200, 0.1);
    std::unique_ptr<devices::Device> driver = configs::create_device(config, link.get());
    session_ = std::make_unique<session::DeviceSession>(std::move(link), std::move(driver), session_options);
    session_->set_observer(&told);
}

SimulatedSession::~SimulatedSession() {
    // The session is destroyed first and the simulator stopped afterwards, so the session's port
    // is never left facing a simulator that has already gone.
    session_.reset();
    sim_->stop();
}

void SimulatedSession::open() {
    const session::JobEnd end =
        run(session::Use::read, [this](session::JobContext& ctx) { ctx.open_port(sim_->slave_path(), {}); });
    if (end.error) std::rethrow_exception(end.error);
}

session::JobEnd SimulatedSession::run(session::Use use, const std::function<void(session::JobContext&)>& work) {
    return session_->run({.name = "test", .use = use, .work = work});
}

session::JobEnd SimulatedSession::write_first_setting(session::Use use, long value) {
    return run(use, [value](session::JobContext& ctx) {
        devices::Device& d = ctx.device();
        // The value goes into the address of the first entry of the driver's rw_list; whether it
        // reaches the device is up to the gate and the job's use.
        d.write_register(d.rw_list.front()->address, value);
    });
}

std::vector<std::string> SimulatedSession::frames() const {
    const std::lock_guard lock(frames_mutex_);
    return frames_;
}

}  // namespace session_test
