// The device is checked against the kind the program drives: every simulated
// kind against every kind's driver. (What the verdict lets through is the
// device session's: tests/session.)
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "devices/kinds.h"
#include "logging/logging.h"
#include "procedures/device_check.h"
#include "sim/simulator.h"
#include "tests/devices/test_support.h"
#include "tests/sim/received_requests.h"
#include "trov_modbus/modbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <string>
#include <vector>

namespace {

using devices::KindVerdict;

// Searches every known configuration for the first one of this kind. It throws when none matches,
// which ends the test with an error.
const configs::Configuration& customer_config_of(const devices::DeviceKind& kind) {
    for (const configs::Configuration* c : configs::all_configurations())
        if (c->kind == kind.id) return *c;
    throw std::logic_error("no configuration of " + kind.id);
}

// A simulated device of one kind, with a link, and every request it received.
struct SimulatedKind {
    // received.watching wraps the options so that each request the simulator gets is recorded. The
    // link is opened only after the simulator has started and its slave path exists.
    explicit SimulatedKind(const devices::DeviceKind& kind) {
        sim::Options o;
        o.kind = kind.id;
        sim = std::make_unique<sim::Simulator>(received.watching(o));
        sim->start();
        link.open(sim->slave_path());
    }
    std::vector<std::string> writes() const { return received.writes(); }

    // Declared before sim, so it is destroyed after the simulator that reports to it.
    sim_testing::ReceivedRequests received;
    std::unique_ptr<sim::Simulator> sim;
    // Created without a port and opened in the constructor.
    trov_modbus::Modbus link{std::nullopt, 19200, 0.1};
};

std::string case_name(const devices::DeviceKind& device, const devices::DeviceKind& driver) {
    return "a " + device.name + " driven as a " + driver.name;
}

TEST(DeviceCheck, ProbeAddressesTellEveryKindFromEveryOtherAndEachRefusesOne) {
    const std::vector<const devices::DeviceKind*>& kinds = devices::all_kinds();
    const std::vector<int> probes = procedures::kind_probe_addresses(kinds);
    ASSERT_FALSE(probes.empty());
    for (const devices::DeviceKind* a : kinds) {
        // Each kind must lack a setting at one of the probe addresses or more.
        EXPECT_TRUE(std::any_of(probes.begin(), probes.end(), [&](int p) { return !a->setting_at(p); })) << a->name;
        for (const devices::DeviceKind* b : kinds) {
            if (a == b) continue;
            const bool told_apart = std::any_of(probes.begin(), probes.end(), [&](int p) {
                // Two kinds are told apart when, at some probe, exactly one of them has a setting.
                return (a->setting_at(p) != nullptr) != (b->setting_at(p) != nullptr);
            });
            EXPECT_TRUE(told_apart) << a->name << " / " << b->name;
        }
    }
}

TEST(DeviceCheck, EveryKindAgainstEveryDriver) {
    devices_test::ScopedLog log;
    for (const devices::DeviceKind* simulated : devices::all_kinds()) {
        // One simulator per simulated kind, shared by every driver. The write check below is
        // therefore cumulative over all drivers tried on it.
        SimulatedKind device(*simulated);
        for (const devices::DeviceKind* driven : devices::all_kinds()) {
            SCOPED_TRACE(case_name(*simulated, *driven));
            std::unique_ptr<devices::Device> driver = configs::create_device(customer_config_of(*driven), &device.link);
            const devices::KindCheck& check = procedures::start_device(*driver);
            if (simulated == driven) {
                EXPECT_EQ(check.verdict, KindVerdict::matches);
                continue;
            }
            ASSERT_EQ(check.verdict, KindVerdict::other_kind) << check.reason;
            EXPECT_EQ(check.other, simulated);
            // The simulator answers at address 1, which is why the text names that address.
            EXPECT_EQ(procedures::verdict_text(check, *driver),
                      "Device at address 1 is not a " + driven->name + ": it answers like a " + simulated->name);
            // The check itself only reads.
            EXPECT_EQ(device.writes(), std::vector<std::string>{});
        }
    }
}

TEST(DeviceCheck, ForcedGoesOnAndSaysSo) {
    devices_test::ScopedLog log;
    SimulatedKind device(devices::kind_by_id("rize2"));
    std::unique_ptr<devices::Device> driver = configs::create_device(configs::zedad_customer_config(), &device.link);
    procedures::start_device(*driver);
    // force_kind is called after start_device has found another kind. The flag and the warning
    // below are its only observable effects here.
    procedures::force_kind(*driver);
    EXPECT_TRUE(driver->kind_check.forced);
    EXPECT_TRUE(
        log->has(logging::WARNING,
                 "Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x: going on as asked (--force)"));
}

}  // namespace
