// Widgets disabled for the length of an operation, each given back the
// state it had before: a button that was already off stays off.
#pragma once
#include <QWidget>

#include <utility>
#include <vector>

namespace gui {

class DisabledWidgets {
public:
    // Disables every widget given (null entries are skipped), forgetting
    // any earlier set.
    void disable(const std::vector<QWidget*>& widgets) {
        saved_.clear();
        for (QWidget* w : widgets) {
            if (!w) continue;
            saved_.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        }
    }
    // Puts back what disable() found.
    void restore() {
        for (auto& [w, enabled] : saved_) w->setEnabled(enabled);
        saved_.clear();
    }

private:
    std::vector<std::pair<QWidget*, bool>> saved_;
};

}  // namespace gui
