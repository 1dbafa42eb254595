// `flashsvc --repeat` against the simulated device: a short soak with
// random faults, where every fault the device injects shows as one
// transaction with link events, and a device that goes away in the middle.
#include "sim/simulator.h"

#include <QProcess>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome flashsvc(const QStringList& args, int limit_ms = 120000) {
    QProcess p;
    p.start(FLASHSVC_PATH, args);
    p.waitForFinished(limit_ms);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// A number in the summary line, before `what`.
long count_before(const std::string& summary, const std::string& what) {
    std::smatch m;
    if (!std::regex_search(summary, m, std::regex("([0-9]+) " + what))) return -1;
    return std::stol(m[1]);
}

class RepeatOnSimulator : public ::testing::Test {
protected:
    explicit RepeatOnSimulator() {
        options.link = "/tmp/flashsvc_repeat_" + std::to_string(::getpid());
        options.factory_key = 0x2468;
    }
    QStringList bus(QStringList args) const {
        return QStringList{"--port", QString::fromStdString(options.link), "--timeout", "0.1"} + args;
    }
    sim::Options options;
};

TEST_F(RepeatOnSimulator, EveryInjectedFaultIsOneTransactionWithLinkEvents) {
    // Late answers come 150 ms after the request: after its 0.1 s time-out,
    // and within the one more time-out the next request drains the line.
    options.faults = {sim::parse_fault("random=150,prob=0.01")};
    sim::Simulator simulator(options);
    simulator.start();
    const Outcome r = flashsvc(bus({"--repeat", "2500", "read", "256", "10"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_before(r.out, "transactions"), 2500) << r.out;
    const long injected = static_cast<long>(simulator.faults_injected());
    EXPECT_GT(injected, 5);
    EXPECT_EQ(count_before(r.out, "with link events"), injected) << r.out;
    EXPECT_LE(count_before(r.out, "failed"), injected);
    EXPECT_EQ(simulator.requests_seen(), 2500u);
}

TEST_F(RepeatOnSimulator, DeviceGoneEndsTheRunWithOneErrorNamingThePort) {
    auto simulator = std::make_unique<sim::Simulator>(options);
    simulator->start();
    std::thread unplug([&] {
        while (simulator->requests_seen() < 100) std::this_thread::sleep_for(1ms);
        simulator->stop();
    });
    const Outcome r = flashsvc(bus({"--repeat", "100000", "read", "256", "10"}), 30000);
    unplug.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "SerialPortError: lost port " + options.link + " (device removed or disconnected)\n");
    EXPECT_THAT(r.out, HasSubstr("repeat: "));
    EXPECT_LT(count_before(r.out, "transactions"), 100000);
}

}  // namespace
