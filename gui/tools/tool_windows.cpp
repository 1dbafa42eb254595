/*
 * Opens each device tool in its own top-level window and maps tool keys to openers for a
 * configuration. Every window comes from new_tool_window and gets one panel through show_in, which
 * adds the panel to the window's layout, fits the window to the screen and shows it. tool_openers
 * registers an opener only for the tools the configuration lists. Each opener except the
 * bootloader's routes the panel's device_written signal to the caller through tell_writes.
 */
#include "gui/tools/tool_windows.h"

#include "configs/configuration.h"
#include "configs/selection.h"
#include "core/errors.h"
#include "devices/device.h"
#include "gui/session/session_bridge.h"
#include "gui/tools/boot_widget.h"
#include "gui/tools/boot_widget_LED.h"
#include "gui/tools/current_widget.h"
#include "gui/tools/energy_widget.h"
#include "gui/tools/factory_windows.h"
#include "gui/tools/ftime_widget.h"
#include "gui/tools/loader_widget.h"
#include "gui/tools/settings_loader_widget.h"
#include "gui/tools/settings_loader_widget_LED.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/style.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace gui {

QWidget* new_tool_window(QWidget* parent, const QString& title) {
    // Qt::Window makes a separate top-level window even with a parent. WA_DeleteOnClose frees the
    // window and its panel when it is closed, so a returned panel pointer must not be kept past
    // that.
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    // SetFixedSize holds the window at its layout's size hint, so it follows the panel's size and
    // cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

namespace {

template <typename Panel>
Panel* show_in(QWidget* window, Panel* panel) {
    // Needs a window from new_tool_window, whose layout is set; addWidget makes the panel a child
    // of the window.
    window->layout()->addWidget(panel);
    show_fitted(window);
    return panel;
}

// A table editor in its window, titled as its frame.
template <typename Editor>
Editor* open_table_window(QWidget* parent, SessionBridge& session, const QString& title, FileChoosers choosers) {
    // Set before the editor is constructed.
    set_default_font_size(8);
    QWidget* window = new_tool_window(parent, title);
    return show_in(window, new Editor(window, session, title, std::move(choosers)));
}

// The Ri-ZE's panels program two processors.
void require_two_processors(const SessionBridge& session) {
    // Thrown before any window is created, so a device with one processor gets an error and no
    // window.
    if (!session.device().kind().two_processors())
        throw core::ValueError("The " + session.device().kind().name + " has no second processor");
}

// The calling window hears of each write the panel sends to the device.
template <typename Panel>
void tell_writes(Panel* panel, const ToolContext& c) {
    // Without a device_written callback in the context nothing is connected. The panel is the
    // context object, so the connection ends when the panel is destroyed.
    if (c.device_written) QObject::connect(panel, &Panel::device_written, panel, c.device_written);
}

}  // namespace

boot_widget_LED::BootWidget* open_bootloader_window(QWidget* parent, SessionBridge& session, const std::string& config,
                                                    FileChoosers choosers) {
    // Unlike the two-processor bootloader, this one makes no processor check and no font change.
    QWidget* window = new_tool_window(parent, "Device's bootloader");
    return show_in(window, new boot_widget_LED::BootWidget(window, session, "Bootloader", config, std::move(choosers)));
}

boot_widget::BootWidget* open_ip_bootloader_window(QWidget* parent, SessionBridge& session, const std::string& config,
                                                   FileChoosers choosers) {
    // The check and the font change both come before the window exists, so a failed check leaves
    // nothing open.
    require_two_processors(session);
    set_default_font_size(8);
    QWidget* window = new_tool_window(parent, "Device's bootloader");
    return show_in(window, new boot_widget::BootWidget(window, session, "Bootloader", config, std::move(choosers)));
}

loader_widget::LoaderWidget* open_device_loader_window(QWidget* parent, SessionBridge& session,
                                                       const std::string& config, FileChoosers choosers) {
    require_two_processors(session);
    set_default_font_size(8);
    QWidget* window = new_tool_window(parent, "Device Loader (Boot + Configuration)");
    return show_in(window,
                   new loader_widget::LoaderWidget(window, session, "Device Loader", config, std::move(choosers)));
}

settings_loader_widget_LED::LoaderWidget* open_settings_loader_window(QWidget* parent, SessionBridge& session,
                                                                      const std::string& config,
                                                                      FileChoosers choosers) {
    // No processor check here, unlike the two-processor windows.
    QWidget* window = new_tool_window(parent, "Device's settings' Loader");
    return show_in(window, new settings_loader_widget_LED::LoaderWidget(window, session, "Device's settings Loader",
                                                                        config, std::move(choosers)));
}

settings_loader_widget::LoaderWidget* open_ip_settings_loader_window(QWidget* parent, SessionBridge& session,
                                                                     const std::string& config, FileChoosers choosers) {
    QWidget* window = new_tool_window(parent, "Device's settings' Loader");
    return show_in(window, new settings_loader_widget::LoaderWidget(window, session, "Device's settings Loader", config,
                                                                    std::move(choosers)));
}

CurrentWidget* open_current_table_window(QWidget* parent, SessionBridge& session, FileChoosers choosers) {
    return open_table_window<CurrentWidget>(parent, session, "Current table management", std::move(choosers));
}

EnergyWidget* open_energy_table_window(QWidget* parent, SessionBridge& session, FileChoosers choosers) {
    return open_table_window<EnergyWidget>(parent, session, "Energy table management", std::move(choosers));
}

FtimeWidget* open_ftime_table_window(QWidget* parent, SessionBridge& session, FileChoosers choosers) {
    return open_table_window<FtimeWidget>(parent, session, "Ftime table management", std::move(choosers));
}

ToolOpeners tool_openers(const configs::Configuration& config) {
    ToolOpeners openers;
    // Both bootloader tools write the BOOTLOADER key. If a configuration lists both, the
    // boot_widget opener assigned next replaces this one.
    if (configs::has_tool(config, "boot_widget_LED"))
        openers["BOOTLOADER"] = [](const ToolContext& c) {
            // The window is not kept here; it deletes itself when closed.
            open_bootloader_window(c.parent, c.session, c.config.RELEASE);
        };
    if (configs::has_tool(config, "boot_widget"))
        openers["BOOTLOADER"] = [](const ToolContext& c) {
            open_ip_bootloader_window(c.parent, c.session, c.config.RELEASE);
        };
    // The device loader embeds the Ri-ZE's bootloader panel.
    if (configs::has_tool(config, "loader_widget") && configs::has_tool(config, "boot_widget"))
        openers["LOADER"] = [](const ToolContext& c) {
            // Only the configuration frame inside the device loader is connected, so only its
            // writes reach the caller.
            tell_writes(open_device_loader_window(c.parent, c.session, c.config.RELEASE)->conf_loader_frame(), c);
        };
    if (configs::has_tool(config, "settings_loader_widget_LED"))
        openers["SETTINGS_LOADER"] = [](const ToolContext& c) {
            tell_writes(open_settings_loader_window(c.parent, c.session, c.config.RELEASE), c);
        };
    // As with the bootloader, when both loader tools are listed this opener replaces the one above
    // for SETTINGS_LOADER.
    if (configs::has_tool(config, "settings_loader_widget"))
        openers["SETTINGS_LOADER"] = [](const ToolContext& c) {
            tell_writes(open_ip_settings_loader_window(c.parent, c.session, c.config.RELEASE), c);
        };
    if (configs::has_tool(config, "current_widget"))
        openers["CURRENT_TABLE"] = [](const ToolContext& c) {
            tell_writes(open_current_table_window(c.parent, c.session), c);
        };
    if (configs::has_tool(config, "energy_widget"))
        openers["ENERGY_TABLE"] = [](const ToolContext& c) {
            tell_writes(open_energy_table_window(c.parent, c.session), c);
        };
    if (configs::has_tool(config, "ftime_widget"))
        openers["FTIME_TABLE"] = [](const ToolContext& c) {
            tell_writes(open_ftime_table_window(c.parent, c.session), c);
        };
    // The factory openers are added after all the tools above.
    add_factory_openers(config, openers);
    return openers;
}

}  // namespace gui
