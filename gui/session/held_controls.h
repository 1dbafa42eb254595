// Controls of a tool window that would start a job, or change what one
// sends: disabled while any window's tool job runs or waits (the session's
// state says "holding"), each given back the state it had before.
#pragma once
#include "gui/widgets/disabled_widgets.h"

#include <QObject>

#include <vector>

namespace session {
struct SessionState;
}

namespace gui {

class SessionBridge;

class HeldControls : public QObject {
    Q_OBJECT
public:
    // Follows `session` for as long as `owner` lives.
    HeldControls(SessionBridge& session, QObject* owner, std::vector<QWidget*> controls);
    ~HeldControls() override;

    bool held() const { return held_; }

private:
    void follow(const session::SessionState& state);

    std::vector<QWidget*> controls_;
    DisabledWidgets disabled_;
    bool held_ = false;
};

}  // namespace gui
