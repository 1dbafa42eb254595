/*
 * Opens the three factory tool windows and registers a menu opener for each one the configuration
 * lists. The counter viewer is a panel placed inside a generic tool window, while the access and
 * sequence views are windows in their own right, marked to delete on close and shown fitted to the
 * screen. Each opener is a lambda stored under its menu key, taking the parent and session from
 * the ToolContext and the default file choosers.
 */
#include "gui/tools/factory_windows.h"

#include "configs/factory.h"
#include "configs/selection.h"
#include "gui/tools/access_view.h"
#include "gui/tools/nvm_widget.h"
#include "gui/tools/seq_view.h"
#include "gui/tools/tool_windows.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/style.h"

#include <QLayout>

namespace gui {

namespace {

// The views that are windows themselves: deleted when closed.
template <typename View>
View* show_window(View* view) {
    // Without this attribute, closing would only hide the view and keep it alive under its parent.
    view->setAttribute(Qt::WA_DeleteOnClose);
    show_fitted(view);
    return view;
}

}  // namespace

NvmWidget* open_counter_viewer_window(QWidget* parent, SessionBridge& session, FileChoosers choosers) {
    set_default_font_size(8);
    QWidget* window =
        new_tool_window(parent, "View Non-volatile programme memory areas that contains counters' backup");
    auto* panel = new NvmWidget(window, session, "NVPM view", std::move(choosers));
    window->layout()->addWidget(panel);
    // The surrounding tool window is the one shown; the panel inside it is returned so callers can
    // drive it.
    show_fitted(window);
    return panel;
}

AccessView* open_access_window(QWidget* parent, SessionBridge& session, FileChoosers choosers) {
    return show_window(new AccessView(parent, session, std::move(choosers)));
}

SeqView* open_sequence_window(QWidget* parent, SessionBridge& session, std::optional<long> f_key,
                              FileChoosers choosers) {
    return show_window(new SeqView(parent, session, f_key, std::move(choosers)));
}

void add_factory_openers(const configs::Configuration& config, ToolOpeners& openers) {
    // A tool absent from the configuration leaves its key out of openers altogether.
    if (configs::has_tool(config, "nvm_widget"))
        openers["NVM_VIEW"] = [](const ToolContext& c) { open_counter_viewer_window(c.parent, c.session); };
    if (configs::has_tool(config, "access_view"))
        openers["ACCESS"] = [](const ToolContext& c) { open_access_window(c.parent, c.session); };
    if (configs::has_tool(config, "seq_view"))
        openers["SEQUENCIES"] = [](const ToolContext& c) {
            // The menu always passes configs::FACTORY_KEY as f_key, whereas direct callers may
            // pass none.
            open_sequence_window(c.parent, c.session, configs::FACTORY_KEY);
        };
}

}  // namespace gui
