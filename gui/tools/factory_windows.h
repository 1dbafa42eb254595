// The factory tool windows (counter memory viewer, access rights editor,
// characterisation sequence): the functions that open them, and their
// openers for the menu items of a factory build.
#pragma once
#include "gui/widgets/file_choosers.h"
#include "gui/widgets/tool_opener.h"

#include <optional>

class QWidget;

namespace configs {
struct Configuration;
}
namespace gui {

class SessionBridge;

class AccessView;
class NvmWidget;
class SeqView;

// Each opens a new top-level window owned by `parent`, inside the screen
// and scrolled where the screen is too small for it, deleted when closed.
NvmWidget* open_counter_viewer_window(QWidget* parent, SessionBridge& session,
                                      FileChoosers choosers = FileChoosers::dialogs());
AccessView* open_access_window(QWidget* parent, SessionBridge& session,
                               FileChoosers choosers = FileChoosers::dialogs());
SeqView* open_sequence_window(QWidget* parent, SessionBridge& session, std::optional<long> f_key,
                              FileChoosers choosers = FileChoosers::dialogs());

// Adds the openers of the factory tools the build carries: "NVM_VIEW",
// "ACCESS", "SEQUENCIES".
void add_factory_openers(const configs::Configuration& config, ToolOpeners& openers);

}  // namespace gui
