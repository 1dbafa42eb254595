// flashsim: serves a simulated device on a pseudo-terminal until SIGINT or
// SIGTERM. See docs/flashsim.md.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <string>
#include <vector>

#include "core/errors.h"
#include "sim/command_line.h"
#include "sim/kind_profile.h"
#include "sim/simulator.h"

namespace {

// Blocks the stop signals in every thread, so that sigwait() gets them.
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t signals = stop_signals();
    // A reader of the trace that goes away must not kill us before the link is removed.
    signal(SIGPIPE, SIG_IGN);
    sim::CommandLine cl;
    try {
        cl = sim::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const core::ValueError& e) {
        std::cerr << "flashsim: " << e.what() << "\n" << sim::usage();
        return 2;
    }
    if (cl.help) {
        std::cout << sim::usage();
        return 0;
    }
    // Request lines wait until the start line is out, so that it stays the first.
    std::atomic<bool> announced{false};
    if (!cl.quiet)
        cl.options.trace = [&announced](const std::string& line) {
            while (!announced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::cout << "flashsim: " << line << std::endl;
        };
    try {
        sim::Simulator simulator(cl.options);
        simulator.start();
        std::cout << "flashsim: " << sim::profile_of(cl.options.kind).display_name << " at address "
                  << simulator.address() << " on " << cl.options.link << std::endl;
        announced = true;
        int received = 0;
        sigwait(&signals, &received);
        simulator.stop();
        std::cout << "flashsim: stopped after " << simulator.requests_seen() << " requests, "
                  << simulator.faults_injected() << " faults injected" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "flashsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
