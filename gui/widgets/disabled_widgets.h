// Widgets disabled for the length of an operation, each given back the
// state it had before: a button that was already off stays off. Holds
// nest: an operation made of operations that each disable the same
// widgets keeps them disabled from its first step to its last.
#pragma once
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace gui {

class DisabledWidgets {
public:
    // Disables every widget given (null entries are skipped) and remembers
    // the state each had. While a hold is in force a further disable() only
    // deepens it: the widgets stay as they are.
    void disable(const std::vector<QWidget*>& widgets) {
        if (depth_++ > 0) return;
        saved_.clear();
        for (QWidget* w : widgets) {
            if (!w) continue;
            // Its own state: a control inside a window disabled for
            // another reason (a closed port) gets back what it had.
            saved_.emplace_back(w, !w->testAttribute(Qt::WA_ForceDisabled));
            w->setEnabled(false);
        }
    }
    // Ends one hold; the last puts back what the first disable() found.
    void restore() {
        if (depth_ == 0 || --depth_ > 0) return;
        for (auto& [w, enabled] : saved_)
            if (w) w->setEnabled(enabled);
        saved_.clear();
    }

private:
    int depth_ = 0;
    std::vector<std::pair<QPointer<QWidget>, bool>> saved_;
};

}  // namespace gui
