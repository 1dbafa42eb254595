/*
 * Tracks the session's holding flag through state_changed, disabling the controls when it turns on
 * and restoring them when it turns off; the constructor applies the current state at once.
 */
#include "gui/session/held_controls.h"

#include "gui/session/session_bridge.h"

namespace gui {

HeldControls::HeldControls(SessionBridge& session, QObject* owner, std::vector<QWidget*> controls)
    : QObject(owner), controls_(std::move(controls)) {
    connect(&session, &SessionBridge::state_changed, this, &HeldControls::follow);
    follow(session.state());
}

HeldControls::~HeldControls() = default;

void HeldControls::follow(const session::SessionState& state) {
    if (state.holding == held_) return;
    held_ = state.holding;
    if (held_) disabled_.disable(controls_);
    else disabled_.restore();
}

}  // namespace gui
