/*
 * Wraps a session::DeviceSession for one flashsvc device command. The constructor refuses options
 * that belong to the bus commands, builds a Modbus link and the device driver for the chosen
 * configuration, and, when asked, opens the port as a job of its own. run() executes a command's
 * work as a session job. The first read job first reaches the device and stops when the device
 * answers as another kind, unless --force was given. This object is the session's observer, so it
 * receives feedback records and prints them only with --events. exit_status maps a procedure's
 * outcome to 0 or 1.
 */
#include "device_session.h"

#include "configs/build_config.h"
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "configs/selection.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "procedures/device_check.h"
#include "trov_modbus/modbus.h"

#include <climits>

namespace flashsvc {

const configs::Configuration& chosen_configuration(const CliArgs& args) {
    // A configuration named with --config is used in preference to the build's active one.
    return args.config ? configs::configuration(*args.config) : configs::active();
}

DeviceSession::DeviceSession(const CliArgs& args, Streams streams, bool open_port)
    : config_(chosen_configuration(args)),
      log_(streams.err, args.log_level),
      events_(args.events),
      force_(args.force),
      err_(streams.err) {
    if (open_port && !args.port) throw ArgumentError("--port is needed to reach the device");
    if (args.ports.size() > 1) throw ArgumentError("one --port only: several are for run");
    // The procedures send their own requests; these shape single bus requests.
    if (args.repeat) throw ArgumentError("--repeat is for the bus commands");
    if (args.hack) throw ArgumentError("--hack is for the bus commands");
    if (args.mode != "fast") throw ArgumentError("--mode is for the bus commands");
    // The link is created without a port; the Open job below attaches it.
    auto link = std::make_unique<trov_modbus::Modbus>(std::nullopt, args.baud, args.timeout, args.parity, args.latency);
    link->set_rs485(args.rs485);
    std::unique_ptr<devices::Device> device;
    try {
        device = configs::create_device(config_, link.get());
    } catch (const configs::ConfigurationError& e) {
        // A configuration that cannot make a device becomes an ArgumentError (exit status 2), and
        // the message names the module.
        throw ArgumentError(std::string(e.what()) + " (configuration " + config_.module + ")");
    }
    // The driver checks the range and names it.
    device->modbus_addr(args.address < INT_MIN || args.address > INT_MAX ? -1 : static_cast<int>(args.address));
    session_ = std::make_unique<session::DeviceSession>(std::move(link), std::move(device),
                                                        session::SessionOptions{.force_other_kind = args.force});
    // The observer is registered before any job runs, including Open.
    session_->set_observer(this);
    if (!open_port) return;
    // Traffic is recorded only when a port is opened.
    traffic_ = std::make_unique<TrafficRecording>(*session_, args.traffic, streams.err);
    const session::JobEnd opened = session_->run(
        {.name = "Open", .work = [&](session::JobContext& ctx) { ctx.open_port(*args.port, args.rs485); }});
    if (opened.error) std::rethrow_exception(opened.error);
}

// The recording is reset before the session it refers to, whatever order the members are declared
// in.
DeviceSession::~DeviceSession() {
    traffic_.reset();
    session_.reset();
}

bool DeviceSession::run(session::Use use, const std::function<void(devices::Device&)>& work) {
    // The gate reaches the device before anything more than a read; a read
    // reaches it first as well, so that every command says what it found,
    // and shows nothing of a device of another kind unless forced.
    const bool reach = !reached_ && use == session::Use::read;
    bool refused = false;
    const session::JobEnd end = session_->run({.name = "flashsvc", .use = use, .work = [&](session::JobContext& ctx) {
                                                   if (reach && !reach_for_reading(ctx)) {
                                                       refused = true;
                                                       return;
                                                   }
                                                   work(ctx.device());
                                               }});
    // Set after the first run whatever its outcome, so later runs never reach the device again.
    reached_ = true;
    if (end.error) std::rethrow_exception(end.error);
    // True only when the job finished as done and the kind check did not refuse; errors are
    // rethrown instead of returned.
    return end.status == session::JobStatus::done && !refused;
}

bool DeviceSession::reach_for_reading(session::JobContext& ctx) {
    devices::Device& device = ctx.device();
    const devices::KindCheck& check = ctx.reach_device(false);
    // A device of another kind is said once: by the refusal, or by the going on.
    if (check.verdict != devices::KindVerdict::other_kind) {
        procedures::say_verdict(device);
        return true;
    }
    if (force_) {
        procedures::force_kind(device);
        return true;
    }
    // The refusal is logged as an error and the command's work is skipped.
    logging::error(procedures::verdict_text(check, device));
    return false;
}

void DeviceSession::feedback(const trov_modbus::Feedback& record) {
    if (!events_) return;
    // The log's current line is finished before the event lines go to the same stream.
    log_.log().finish_line();
    for (const std::string& line : trov_modbus::feedback_lines(record)) err_ << line << "\n";
}

// Returns 0 for success. Returns 1 without printing when the outcome was already reported or holds
// no exception. Otherwise it prints the error's class and message once and returns 1. IoError is
// caught first so that its own class name is printed.
int exit_status(const procedures::Outcome& outcome, std::ostream& err) {
    if (outcome.ok()) return 0;
    if (outcome.reported() || !outcome.error()) return 1;
    try {
        std::rethrow_exception(outcome.error());
    } catch (const core::IoError& e) {
        err << e.class_name() << ": " << e.what() << std::endl;
    } catch (const core::ValueError& e) {
        err << "ValueError: " << e.what() << std::endl;
    } catch (const core::KeyError& e) {
        err << "KeyError: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        err << "Error: " << e.what() << std::endl;
    }
    return 1;
}

}  // namespace flashsvc
