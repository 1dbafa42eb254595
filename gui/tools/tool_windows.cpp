#include "gui/tools/tool_windows.h"

#include "configs/configuration.h"
#include "configs/selection.h"
#include "gui/tools/boot_widget_LED.h"
#include "gui/tools/current_widget.h"
#include "gui/tools/factory_windows.h"
#include "gui/tools/settings_loader_widget_LED.h"
#include "gui/widgets/style.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace gui {

QWidget* new_tool_window(QWidget* parent, const QString& title) {
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

namespace {

template <typename Panel>
Panel* show_in(QWidget* window, Panel* panel) {
    window->layout()->addWidget(panel);
    window->show();
    return panel;
}

}  // namespace

BootWidget* open_bootloader_window(QWidget* parent, devices::Device& device, const std::string& config,
                                   LockParent lock_parent, FileChoosers choosers) {
    QWidget* window = new_tool_window(parent, "Device's bootloader");
    return show_in(window, new BootWidget(window, device, "Bootloader", config, std::move(lock_parent),
                                          std::move(choosers)));
}

LoaderWidget* open_settings_loader_window(QWidget* parent, devices::Device& device, const std::string& config,
                                          LockParent lock_parent, FileChoosers choosers) {
    QWidget* window = new_tool_window(parent, "Device's settings' Loader");
    return show_in(window, new LoaderWidget(window, device, "Device's settings Loader", config,
                                            std::move(lock_parent), std::move(choosers)));
}

CurrentWidget* open_current_table_window(QWidget* parent, devices::Device& device, FileChoosers choosers) {
    set_default_font_size(8);
    QWidget* window = new_tool_window(parent, "Current table management");
    return show_in(window, new CurrentWidget(window, device, "Current table management", std::move(choosers)));
}

ToolOpeners tool_openers(const configs::Configuration& config) {
    ToolOpeners openers;
    if (configs::has_tool(config, "boot_widget_LED"))
        openers["BOOTLOADER"] = [](const ToolContext& c) {
            open_bootloader_window(c.parent, c.device, c.config.RELEASE, c.lock_parent);
        };
    if (configs::has_tool(config, "settings_loader_widget_LED"))
        openers["SETTINGS_LOADER"] = [](const ToolContext& c) {
            open_settings_loader_window(c.parent, c.device, c.config.RELEASE, c.lock_parent);
        };
    if (configs::has_tool(config, "current_widget"))
        openers["CURRENT_TABLE"] = [](const ToolContext& c) { open_current_table_window(c.parent, c.device); };
    add_factory_openers(config, openers);
    return openers;
}

}  // namespace gui
