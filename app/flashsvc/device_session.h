// The device the device commands work on: the configuration (the build's
// own or --config), a driver of its kind on a link with the command line's
// settings, and the program's log on the terminal.
#pragma once
#include "cli_args.h"

#include "configs/configuration.h"
#include "devices/device.h"
#include "procedures/device_check.h"
#include "procedures/outcome.h"
#include "terminal_log.h"
#include "traffic.h"
#include "trov_modbus/modbus.h"

#include <memory>
#include <ostream>

namespace flashsvc {

// Where a command writes: results on `out`, the log (and link events with
// --events) on `err`.
struct Streams {
    std::ostream& out;
    std::ostream& err;
};

class DeviceSession {
public:
    // The driver at --address on a link with the command line's settings.
    // With `open_port` the port is opened (--port is needed then); without,
    // the link stays closed and nothing can be sent.
    DeviceSession(const CliArgs& args, Streams streams, bool open_port);

    const configs::Configuration& config() const { return config_; }
    devices::Device& device() { return *device_; }
    TerminalLog& log() { return log_.log(); }

    // Reaches the device as every opening of a port does (a device left at
    // 460800 baud brought back, its software id, the kind check), says the
    // verdict once and tells whether the command may go on for `use`.
    // --force lets it go on with a device of another kind.
    bool reach_device(procedures::DeviceUse use);

private:
    bool force_ = false;
    const configs::Configuration& config_;
    TerminalLogScope log_;
    std::unique_ptr<trov_modbus::Modbus> link_;
    std::unique_ptr<TrafficRecording> traffic_;  // --traffic, while the port is open
    std::unique_ptr<devices::Device> device_;
};

// The configuration the command line names (--config), else the build's.
const configs::Configuration& chosen_configuration(const CliArgs& args);

// The exit status of a procedure's outcome: 0 for full success, else 1; a
// failure the procedure has not logged is written on `err` first as
// "<error class>: <message>".
int exit_status(const procedures::Outcome& outcome, std::ostream& err);

}  // namespace flashsvc
