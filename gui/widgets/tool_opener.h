// How the main window opens a tool window without knowing the tools: the
// program hands it one opener per menu item, and the main window calls it
// with what a tool window receives from it.
#pragma once
#include <functional>
#include <map>
#include <string>

class QWidget;

namespace configs {
struct Configuration;
}

namespace gui {

class SessionBridge;

// Tells the calling window that a tool wrote the device's settings or
// tables: what it shows of them is read again.
using DeviceWritten = std::function<void()>;

struct ToolContext {
    QWidget* parent;  // owns the new window
    // The device session every window works through; while a tool's job
    // runs, the windows disable what would start another.
    SessionBridge& session;
    const configs::Configuration& config;
    DeviceWritten device_written = {};
};

using ToolOpener = std::function<void(const ToolContext&)>;
// By menu item name ("BOOTLOADER", "SETTINGS_LOADER", ...).
using ToolOpeners = std::map<std::string, ToolOpener>;

}  // namespace gui
