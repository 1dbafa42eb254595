// The characterisation sweep's clock on the event loop: pauses between
// points are a single-shot timer, so the window stays responsive between
// flashes; the short wait between a flash and its reading blocks.
#pragma once
#include "procedures/sweep.h"

#include <QElapsedTimer>
#include <QTimer>

namespace gui {

class TimerClock final : public procedures::SweepClock {
public:
    TimerClock();
    void after(long ms, std::function<void()> due) override;
    void cancel() override;
    void pause(long ms) override;
    double now_ms() const override;

private:
    QTimer timer_;
    std::function<void()> due_;
    QElapsedTimer since_;
};

}  // namespace gui
