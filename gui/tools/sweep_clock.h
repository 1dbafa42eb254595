// The characterisation sweep's clock on the device session: each point is a
// job of the sweep's held procedure, due a pause after the one before, so
// that the refresh reads between two flashes and nothing else writes until
// the sweep is over. The short wait between a flash and its reading blocks
// the session's thread, as a point's own time on the bus does.
#pragma once
#include "procedures/sweep.h"
#include "session/device_session.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace gui {

class SessionSweepClock final : public procedures::SweepClock {
public:
    // Points come due on the session's own timer; with `pace`, when that
    // clock says (a test's, on which pauses pass at once).
    SessionSweepClock(session::DeviceSession& session, std::shared_ptr<session::Hold> hold,
                      procedures::SweepClock* pace = nullptr);

    // Called by the sweep, on the session's thread.
    void after(long ms, std::function<void()> due) override;
    void cancel() override;
    void pause(long ms) override;
    double now_ms() const override;

private:
    // Posts `due` as the next point's job; `delay` none: at once.
    void post_point(std::optional<long> delay, std::function<void()> due);

    session::DeviceSession& session_;
    std::shared_ptr<session::Hold> hold_;
    procedures::SweepClock* pace_;
    std::mutex mutex_;
    std::optional<session::JobId> pending_;
};

}  // namespace gui
