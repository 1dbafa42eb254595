// The device the device commands work on: the configuration (the build's
// own or --config), a device session owning a link with the command line's
// settings and a driver of the configuration's kind, and the program's log
// on the terminal. Each command runs its procedure as a job of the session,
// whose write gate checks the device first.
#pragma once
#include "cli_args.h"

#include "configs/configuration.h"
#include "devices/device.h"
#include "procedures/outcome.h"
#include "session/device_session.h"
#include "terminal_log.h"
#include "traffic.h"

#include <functional>
#include <memory>
#include <ostream>

namespace flashsvc {

// Where a command writes: results on `out`, the log (and link events with
// --events) on `err`.
struct Streams {
    std::ostream& out;
    std::ostream& err;
};

class DeviceSession : private session::SessionObserver {
public:
    // A session on a driver at --address with the command line's link
    // settings. With `open_port` the port is opened (--port is needed then);
    // without, it stays closed and nothing can be sent.
    DeviceSession(const CliArgs& args, Streams streams, bool open_port);
    ~DeviceSession() override;

    const configs::Configuration& config() const { return config_; }
    // The driver's map, for plans and file checks; requests go through run().
    devices::Device& device() { return session_->map(); }
    TerminalLog& log() { return log_.log(); }

    // Runs `work` on the device as one job of `use`. The command's first job
    // reaches the device as every opening of a port does (a device left at
    // 460800 baud brought back, its software id, the kind check) and says
    // the verdict once; a job that does more than read asks the write gate,
    // which refuses, with one line, a device it may not go on with (--force
    // lets a device of another kind be written and programmed). False when
    // refused; an error the work lets escape is thrown here.
    bool run(session::Use use, const std::function<void(devices::Device&)>& work);

private:
    void feedback(const trov_modbus::Feedback& record) override;
    // A read command's first look at the device; false (said) for a device
    // of another kind that the user did not force.
    bool reach_for_reading(session::JobContext& ctx);

    const configs::Configuration& config_;
    TerminalLogScope log_;
    bool events_ = false;
    bool force_ = false;
    std::ostream& err_;
    bool reached_ = false;
    std::unique_ptr<session::DeviceSession> session_;
    std::unique_ptr<TrafficRecording> traffic_;  // --traffic, while the port is open
};

// The configuration the command line names (--config), else the build's.
const configs::Configuration& chosen_configuration(const CliArgs& args);

// The exit status of a procedure's outcome: 0 for full success, else 1; a
// failure the procedure has not logged is written on `err` first as
// "<error class>: <message>".
int exit_status(const procedures::Outcome& outcome, std::ostream& err);

}  // namespace flashsvc
