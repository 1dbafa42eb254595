#include "device_session.h"

#include "configs/build_config.h"
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "configs/selection.h"
#include "core/errors.h"

#include <climits>

namespace flashsvc {

const configs::Configuration& chosen_configuration(const CliArgs& args) {
    return args.config ? configs::configuration(*args.config) : configs::active();
}

DeviceSession::DeviceSession(const CliArgs& args, Streams streams, bool open_port)
    : force_(args.force), config_(chosen_configuration(args)), log_(streams.err, args.log_level) {
    if (open_port && !args.port) throw ArgumentError("--port is needed to reach the device");
    if (args.ports.size() > 1) throw ArgumentError("one --port only: several are for run");
    // The procedures send their own requests; these shape single bus requests.
    if (args.repeat) throw ArgumentError("--repeat is for the bus commands");
    if (args.hack) throw ArgumentError("--hack is for the bus commands");
    if (args.mode != "fast") throw ArgumentError("--mode is for the bus commands");
    link_ = std::make_unique<trov_modbus::Modbus>(std::nullopt, args.baud, args.timeout, args.parity, args.latency);
    link_->set_rs485(args.rs485);
    if (args.events) {
        std::ostream& err = streams.err;
        TerminalLog& log = log_.log();
        link_->register_feedback_handler([&err, &log](const trov_modbus::Feedback& record) {
            log.finish_line();
            for (const std::string& line : trov_modbus::feedback_lines(record)) err << line << "\n";
        });
    }
    try {
        device_ = configs::create_device(config_, link_.get());
    } catch (const configs::ConfigurationError& e) {
        throw ArgumentError(std::string(e.what()) + " (configuration " + config_.module + ")");
    }
    // The driver checks the range and names it.
    device_->modbus_addr(args.address < INT_MIN || args.address > INT_MAX ? -1 : static_cast<int>(args.address));
    if (!open_port) return;
    traffic_ = std::make_unique<TrafficRecording>(*link_, args.traffic, streams.err);
    link_->open(*args.port);
}

bool DeviceSession::reach_device(procedures::DeviceUse use) {
    const devices::KindCheck& check = procedures::start_device(*device_);
    // A device of another kind is said once: by the refusal, or by the going on.
    if (check.verdict != devices::KindVerdict::other_kind) procedures::say_verdict(*device_);
    if (force_) procedures::force_kind(*device_);
    return procedures::allow(*device_, use).ok();
}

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
