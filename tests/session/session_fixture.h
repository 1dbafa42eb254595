// A device session on a real pty against a simulated device, with every
// request the device received, what the session told its observer, and the
// log.
#pragma once
#include "configs/configuration.h"
#include "session/device_session.h"
#include "sim/simulator.h"
#include "tests/devices/test_support.h"
#include "tests/sim/received_requests.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace session_test {

// The customer configuration of a kind, by its id.
const configs::Configuration& customer_config_of(const std::string& kind);

// What the session told its observer, from its thread.
class Told : public session::SessionObserver {
public:
    struct Reached {
        devices::KindVerdict verdict;
        bool new_device;
    };
    std::vector<Reached> reached() const;
    std::vector<std::string> lost() const;
    std::vector<std::string> feedback_events() const;

private:
    void device_reached(const devices::KindCheck& check, bool new_device) override;
    void port_lost(const std::string& port) override;
    void feedback(const trov_modbus::Feedback& record) override;

    mutable std::mutex mutex_;
    std::vector<Reached> reached_;
    std::vector<std::string> lost_;
    std::vector<std::string> events_;
};

class SimulatedSession {
public:
    // A simulated device of kind `device_kind`, and a session driving it as
    // `config` says (its kind, its key), not yet open.
    SimulatedSession(const std::string& device_kind, const configs::Configuration& config, sim::Options options = {},
                     session::SessionOptions session_options = {});
    ~SimulatedSession();

    // Opens the port in a job; the device is not reached yet.
    void open();
    // Runs `work` as a job of `use` and waits for its end.
    session::JobEnd run(session::Use use, const std::function<void(session::JobContext&)>& work);
    // A job of `use` writing `value` into the first setting of the map.
    session::JobEnd write_first_setting(session::Use use = session::Use::write, long value = 1);

    // Frames with a write function the device received, as "01 06 ...".
    std::vector<std::string> writes() const { return received.writes(); }
    std::vector<std::string> frames() const;

    sim::Simulator& simulator() { return *sim_; }
    session::DeviceSession& session() { return *session_; }
    Told told;
    devices_test::ScopedLog log;

private:
    sim_testing::ReceivedRequests received;
    mutable std::mutex frames_mutex_;
    std::vector<std::string> frames_;
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<session::DeviceSession> session_;
};

}  // namespace session_test
