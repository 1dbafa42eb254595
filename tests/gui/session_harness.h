// What the window tests talk to the device through: a device session on a
// link and driver of the configuration's kind, and its bridge to the
// window's thread; and settle(), which lets the window's thread run until
// every job posted is done and everything it sent back is shown.
#pragma once
#include "configs/configuration.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "gui/session/gui_thread.h"
#include "gui/session/session_bridge.h"
#include "session/device_session.h"
#include "trov_modbus/modbus.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace gui_test {

// Runs the window's thread until the session has no job running or waiting
// and every outcome, log line and state it sent has been shown. Jobs that a
// shown outcome posts (a verdict reads the rows) are waited for as well;
// timed jobs not yet due (a sweep's next point) are not.
inline void settle(session::DeviceSession& session) {
    using namespace std::chrono;
    const auto give_up = steady_clock::now() + seconds(120);
    int quiet = 0;
    while (quiet < 2) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!session.busy() && gui::pending_gui_work() == 0) {
            ++quiet;
            continue;
        }
        quiet = 0;
        if (steady_clock::now() > give_up) {
            ADD_FAILURE() << "the session never went idle";
            return;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
}

// A session driving a device of the configuration's kind, the port closed.
struct SessionHarness {
    explicit SessionHarness(const configs::Configuration& config, double timeout = 0.1,
                            std::optional<long> key = std::nullopt) {
        auto link = std::make_unique<trov_modbus::Modbus>(std::nullopt, 19200, timeout);
        std::unique_ptr<devices::Device> driver = configs::create_device(config, link.get(), key);
        device = driver.get();
        session = std::make_unique<session::DeviceSession>(std::move(link), std::move(driver));
        bridge = std::make_unique<gui::SessionBridge>(*session);
    }
    ~SessionHarness() {
        if (session) gui_test::settle(*session);
        bridge.reset();
        session.reset();
    }

    void settle() { gui_test::settle(*session); }
    // Opens `port` in a job and reaches the device there, as the port panel does.
    void open(const std::string& port) {
        run(session::Use::read, [&](session::JobContext& ctx) {
            ctx.open_port(port, {});
            ctx.reach_device();
        });
        settle();
    }
    // Runs `work` as a job of `use` (a test's own request to the device) and
    // waits for it, the windows' deliveries included.
    session::JobEnd run(session::Use use, const std::function<void(session::JobContext&)>& work) {
        const session::JobEnd end = session->run({.name = "test", .use = use, .work = work});
        settle();
        return end;
    }
    session::SessionState state() const { return session->state(); }

    devices::Device* device = nullptr;  // the driver's map, inside the session
    std::unique_ptr<session::DeviceSession> session;
    std::unique_ptr<gui::SessionBridge> bridge;
};

}  // namespace gui_test
