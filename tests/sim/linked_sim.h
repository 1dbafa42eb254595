// An in-process simulator on a real pty with the program's own link opened
// on it, recording every feedback record.
#pragma once
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

namespace sim_test {

inline constexpr std::uint16_t pty_key = 0x2468;
// Generous: the machines running the tests are shared and busy.
inline constexpr double link_timeout = 0.3;

// The driver's pauses, shortened: the simulator restarts in milliseconds.
inline void short_sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.05)));
}

inline sim::Options sim_options() {
    sim::Options o;
    o.factory_key = pty_key;
    o.erase_time = std::chrono::milliseconds(50);
    o.restart_time = std::chrono::milliseconds(5);
    return o;
}

struct LinkedSim {
    explicit LinkedSim(sim::Options options = sim_options()) : sim(std::move(options)) {
        sim.start();
        link.open(sim.slave_path());
        link.register_feedback_handler([this](const trov_modbus::Feedback& f) { records.push_back(f); });
    }

    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& r : records)
            if (r.event) names.push_back(*r.event);
        return names;
    }

    sim::Simulator sim;
    trov_modbus::Modbus link{std::nullopt, 19200, link_timeout};
    std::vector<trov_modbus::Feedback> records;
};

}  // namespace sim_test
