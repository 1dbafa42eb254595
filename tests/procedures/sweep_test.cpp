// The characterisation sweep against the simulated Ri-ZE 2.x and its flash
// tube, on a clock that lets each pause pass at once: a whole sweep runs in
// the time its bus requests take.
#include "procedures/sweep.h"

#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "configs/selection.h"
#include "devices/mv_device.h"
#include "devices/rize_device.h"
#include "devices/rize_map.h"
#include "devices/tube_device.h"
#include "sim/simulator.h"
#include "tests/devices/test_support.h"
#include "tests/procedures/instant_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using procedures::SweepPoint;
using procedures::SweepSettings;
using procedures_test::InstantClock;

constexpr std::uint16_t key = 0x3C5A;

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

SweepSettings settings(int start, int stop, int increment, int max_energy = 90) {
    SweepSettings s;
    s.start_ftime = start;
    s.stop_ftime = stop;
    s.increment = increment;
    s.max_energy = max_energy;
    return s;
}

class SweepOnRiZE : public ::testing::Test {
protected:
    static sim::Options options() {
        sim::Options o;
        o.kind = "rize2";
        o.factory_key = key;
        o.ht_start_time = std::chrono::milliseconds(20);
        return o;
    }

    SweepOnRiZE() : simulator(options()) {
        simulator.start();
        link = std::make_unique<trov_modbus::Modbus>(simulator.slave_path(), 19200, 0.3);
        device = std::make_unique<devices::rize_device::RiZE>(link.get(), 1, key);
        set_taken_settings();
        // The tube can flash once the second processor runs and the bank is charged.
        for (int i = 0; i < 100 && !device->get_flag("READY"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sweep = std::make_unique<procedures::Sweep>(*device, key, clock, out);
    }

    std::uint16_t address_of(const std::string& name) const {
        return static_cast<std::uint16_t>(device->find_register(name).address);
    }
    // Lets every point come due, each once the bank is charged: a real sweep's
    // pauses give the charger that time, and far more.
    void run_charged() {
        while (clock.pending()) {
            for (int i = 0; i < 200 && !device->get_flag("READY"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            clock.step();
        }
    }
    std::uint16_t mode() const { return *simulator.holding_register(address_of("MODE")); }
    // What a run changes and gives back at its end, set apart from what any
    // point of a sweep would leave.
    std::vector<std::uint16_t> taken_settings() const {
        std::vector<std::uint16_t> values;
        for (const char* name : {"TARGET_VOLT.", "FTIME_PRESET", "MODE"})
            values.push_back(*simulator.holding_register(address_of(name)));
        return values;
    }
    void set_taken_settings() {
        simulator.set_holding_register(address_of("TARGET_VOLT."), 2500);  // 250 V
        simulator.set_holding_register(address_of("FTIME_PRESET"), 7);
    }

    sim::Simulator simulator;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::rize_device::RiZE> device;
    devices_test::ScopedLog log;
    InstantClock clock;
    std::ostringstream out;
    std::unique_ptr<procedures::Sweep> sweep;
};

TEST_F(SweepOnRiZE, AShortSweepDrawsRisingCurvesAndLeavesTheDeviceLockedAsItWas) {
    // Regulated flashes with a simmer mode and the automatic sequence on:
    // the sweep works in fixed flash time without the sequence, and gives
    // back the whole word, the target voltage and the flash time preset.
    const std::uint16_t regulated = 0x0190;
    simulator.set_holding_register(address_of("MODE"), regulated);
    const std::vector<std::uint16_t> before = taken_settings();

    ASSERT_TRUE(sweep->start(settings(4, 40, 4, 1)));
    EXPECT_TRUE(simulator.unlocked());
    EXPECT_EQ(mode(), 0x0090) << "fixed flash time, no automatic sequence while sweeping";
    run_charged();
    EXPECT_FALSE(sweep->running());

    const std::vector<SweepPoint>& points = sweep->points();
    ASSERT_FALSE(points.empty());
    std::map<int, std::vector<SweepPoint>> curves;
    for (const SweepPoint& p : points) curves[p.voltage].push_back(p);
    ASSERT_EQ(curves.size(), 32u);
    for (const auto& [voltage, curve] : curves) {
        SCOPED_TRACE(voltage);
        EXPECT_EQ(curve.front().ftime, 4) << "every voltage starts at the start flash time";
        for (std::size_t i = 1; i < curve.size(); ++i) {
            EXPECT_EQ(curve[i].ftime, curve[i - 1].ftime + 4);
            EXPECT_GE(curve[i].energy, curve[i - 1].energy);
            EXPECT_LE(curve[i - 1].energy, 1.0) << "only the last point of a curve is above the maximum";
        }
        EXPECT_TRUE(curve.back().energy > 1.0 || curve.back().ftime == 40);
    }
    // Higher voltages give more energy at a flash time (within the
    // measurement's noise), and reach the maximum sooner.
    for (auto it = std::next(curves.begin()); it != curves.end(); ++it) {
        const auto& lower = std::prev(it)->second;
        const auto& higher = it->second;
        EXPECT_LE(higher.size(), lower.size()) << it->first;
        for (std::size_t i = 0; i < higher.size(); ++i)
            EXPECT_GE(higher[i].energy, 0.98 * lower[i].energy) << it->first << " V, " << higher[i].ftime << " µs";
    }
    EXPECT_GT(curves.at(155).size(), curves.at(288).size());

    const std::vector<std::string> lines = lines_of(out.str());
    EXPECT_EQ(lines.front(), "START");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Voltage:  155 Ftime:  4   Energy:  0\.\d\d?)"))) << lines[1];
    EXPECT_EQ(lines.size(), points.size() + 3);
    EXPECT_EQ(lines[lines.size() - 2], "End of the voltage list");
    EXPECT_EQ(lines.back(), "END");

    EXPECT_FALSE(simulator.unlocked());
    EXPECT_EQ(taken_settings(), before);
    EXPECT_TRUE(log->messages(logging::ERROR).empty());
    EXPECT_EQ(device->get("NOT_READY_COUNT"), 0u) << "every energy read is its own flash's";
}

// The pause after a point is its whole period, counted from the point's
// end: requests taking 10 ms each on this line do not shorten it.
TEST_F(SweepOnRiZE, ThePauseAfterAPointIsItsPeriod) {
    link->register_feedback_handler([&](const trov_modbus::Feedback& f) {
        if (f.sent) clock.advance(10);
    });
    const struct {
        std::uint16_t energy;  // hundredths of a joule
        long period;           // ms at 20 W, 100 ms at least
    } cases[] = {{1234, 617}, {50, 100}, {0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.energy);
        simulator.set_holding_register(address_of("FLASH_ENERGY"), c.energy);
        clock.delays.clear();
        ASSERT_TRUE(sweep->start(settings(100, 200, 100)));
        clock.run();
        ASSERT_EQ(sweep->points().size(), 64u);
        EXPECT_EQ(sweep->points().front().energy, c.energy / 100.0);
        EXPECT_EQ(clock.delays, std::vector<long>(63, c.period));
    }
}

// A flash-tube kind whose energy register reads whole joules.
class JouleTube : public devices::TubeDevice {
public:
    static const devices::DeviceKind& kind() {
        static const devices::DeviceKind k = [] {
            devices::DeviceKind d = devices::rize2_kind();
            for (auto& r : d.registers)
                if (r.name == "FLASH_ENERGY") r.pformat = "dec";
            return d;
        }();
        return k;
    }
    JouleTube(trov_modbus::Modbus* link) : TubeDevice(kind(), link, 1, key) {}
};

TEST_F(SweepOnRiZE, EnergyInWholeJoulesIsPacedAsJoules) {
    JouleTube tube(link.get());
    procedures::Sweep joules(tube, key, clock, out);
    simulator.set_holding_register(address_of("FLASH_ENERGY"), 50);
    ASSERT_TRUE(joules.start(settings(100, 200, 100)));
    clock.step(3);
    joules.stop();
    EXPECT_EQ(joules.points().front().energy, 50.0);
    EXPECT_EQ(clock.delays.front(), 2500) << "50 J at 20 W";
}

// The simulated Morvane's tube, whose FLASH_ENERGY reads whole joules: each
// pause follows the joules of its flash, as the Ri-ZE's follow hundredths.
TEST(SweepOnMorvane, PacesByJoules) {
    sim::Options o;
    o.kind = "morvane";
    o.factory_key = key;
    sim::Simulator simulator(o);
    simulator.start();
    trov_modbus::Modbus link(simulator.slave_path(), 19200, 0.3);
    devices::MV device(&link, 1, key);
    InstantClock clock;
    std::ostringstream out;
    procedures::Sweep sweep(device, key, clock, out);
    ASSERT_TRUE(sweep.start(settings(200, 400, 100, 30)));
    for (int points = 0; points < 6 && clock.pending(); ++points) {
        for (int i = 0; i < 200 && !device.get_flag("READY"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clock.step();
    }
    sweep.stop();
    const auto& points = sweep.points();
    ASSERT_GE(points.size(), 3u);
    for (std::size_t i = 0; i + 1 < points.size() && i < clock.delays.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(points[i].energy, 2.0) << "joules, not hundredths";
        EXPECT_EQ(points[i].energy, std::floor(points[i].energy)) << "the register's whole joules";
        EXPECT_EQ(clock.delays[i], procedures::sweep_period(settings(200, 400, 100, 30), points[i].energy));
        EXPECT_GT(clock.delays[i], 100) << "paced by the energy, not by the minimum period";
    }
    EXPECT_FALSE(simulator.unlocked());
}

TEST_F(SweepOnRiZE, RefusedStartsSendNothingAndKeepTheLastRun) {
    ASSERT_TRUE(sweep->start(settings(100, 100, 1)));
    clock.run();
    ASSERT_EQ(sweep->points().size(), 32u);
    out.str("");
    const auto requests = simulator.requests_seen();

    EXPECT_FALSE(sweep->start(settings(500, 400, 2)));
    EXPECT_EQ(out.str(), "ftime curve settings error\n");

    devices::DeviceKind without_mode = devices::rize2_kind();
    std::erase_if(without_mode.registers, [](const devices::RegisterDef& r) { return r.name == "MODE"; });
    devices::TubeDevice other(without_mode, link.get(), 1, key);
    procedures::Sweep other_sweep(other, key, clock, out);
    EXPECT_FALSE(other_sweep.start(settings(100, 200, 100)));
    EXPECT_TRUE(log->has(logging::ERROR, "Sequence not started: Undefined register name MODE"));

    EXPECT_EQ(simulator.requests_seen(), requests) << "no UNLOCK for a kind that cannot be swept";
    EXPECT_EQ(sweep->points().size(), 32u);
    EXPECT_FALSE(simulator.unlocked());
}

TEST_F(SweepOnRiZE, StopEndsTheRunAndStartBeginsAgainFromTheFirstVoltage) {
    ASSERT_TRUE(sweep->start(settings(10, 10, 1)));
    EXPECT_FALSE(sweep->start(settings(10, 10, 1))) << "one run at a time";
    clock.step(4);
    ASSERT_EQ(sweep->points().size(), 5u);
    const auto flashes_before_stop = *simulator.holding_register(address_of("FLASH_COUNT"));

    sweep->stop();
    EXPECT_FALSE(sweep->running());
    EXPECT_FALSE(clock.pending());
    EXPECT_FALSE(simulator.unlocked());
    EXPECT_EQ(lines_of(out.str()).back(), "END");
    EXPECT_EQ(*simulator.holding_register(address_of("FLASH_COUNT")), flashes_before_stop);
    EXPECT_EQ(sweep->points().size(), 5u) << "the points stay for SAVE";

    ASSERT_TRUE(sweep->start(settings(10, 10, 1)));
    ASSERT_EQ(sweep->points().size(), 1u);
    EXPECT_EQ(sweep->points()[0].voltage, 155);
    EXPECT_EQ(sweep->progress().to_go, 31);
    sweep.reset();  // the window closes: the run ends with it
    EXPECT_FALSE(simulator.unlocked());
}

TEST_F(SweepOnRiZE, AFailedPointEndsTheRunKeepingItsPointsAndLocks) {
    const std::vector<std::uint16_t> before = taken_settings();
    ASSERT_TRUE(sweep->start(settings(10, 10, 1)));
    clock.step(2);
    simulator.inject({.kind = sim::FaultKind::exception, .count = 1, .exception_code = 4});
    clock.step();
    EXPECT_FALSE(sweep->running());
    EXPECT_EQ(sweep->points().size(), 3u);
    const std::vector<std::string> errors = log->messages(logging::ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Sequence stopped: ", 0), 0u) << errors[0];
    EXPECT_FALSE(simulator.unlocked());
    EXPECT_EQ(taken_settings(), before);
}

// A setting refused at the end is logged; the others are still given back
// and the device is still locked.
TEST_F(SweepOnRiZE, AFailedRestoreIsLoggedAndTheLockStillGoes) {
    const std::vector<std::uint16_t> before = taken_settings();
    ASSERT_TRUE(sweep->start(settings(10, 10, 1)));
    clock.step(2);
    simulator.inject({.kind = sim::FaultKind::exception, .count = 1, .exception_code = 4});
    sweep->stop();
    const std::vector<std::string> errors = log->messages(logging::ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Sequence end: TARGET_VOLT. not restored: ", 0), 0u) << errors[0];
    // The refused reply's write took effect on the device; the two after it were still sent.
    EXPECT_EQ(taken_settings(), before);
    EXPECT_FALSE(simulator.unlocked());
}

TEST(SweepKinds, AFactoryBuildOffersTheSequenceWhereTheMapHasItsRegisters) {
    for (const configs::Configuration* c : configs::all_configurations()) {
        if (!configs::is_factory(*c)) continue;
        SCOPED_TRACE(c->module);
        const auto device = configs::create_device(*c, nullptr);
        EXPECT_EQ(configs::has_tool(*c, "seq_view"), procedures::missing_sweep_registers(*device).empty());
    }
}

}  // namespace
