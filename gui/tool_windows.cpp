/*
 * Opens the maintenance panels in their own windows and supplies the helpers they share. These are
 * the real file dialogs behind FileChoosers, field colouring that records the colour's name, and
 * widths counted in digits. Each open_*_window function builds a window with new_tool_window, adds
 * one panel to its layout through show_in and returns that panel.
 */
#include "gui/tool_windows.h"

#include "gui/boot_widget_LED.h"
#include "gui/current_widget.h"
#include "gui/settings_loader_widget_LED.h"

#include "devices/zedad_device.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {

// Dynamic property where set_field_colour stores the colour name for field_colour to read back.
constexpr const char* colour_property = "field_colour";

// A new top-level window owned by `parent`, deleted on close, sized to its
// panel and not resizable.
QWidget* new_tool_window(QWidget* parent, const QString& title) {
    // Qt::Window makes it top-level while the parent still owns it. WA_DeleteOnClose deletes it,
    // and the panel with it, when it is closed.
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    // The window takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

template <typename Panel>
Panel* show_in(QWidget* window, Panel* panel) {
    window->layout()->addWidget(panel);
    window->show();
    return panel;
}

void set_default_font_size(int points) {
    QFont font = QApplication::font();
    // Changes the application's default font, not only this window's.
    font.setPointSize(points);
    QApplication::setFont(font);
}

}  // namespace

FileChoosers FileChoosers::dialogs() {
    FileChoosers c;
    c.open_file = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
    c.open_folder = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
    };
    c.save_file = [](QWidget* parent, const QString& title, const QString& filters, const QString& suffix) {
        QFileDialog dialog(parent, title, QString(), filters);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        // A cancel or an empty selection returns an empty string, as FileChoosers requires. The
        // default suffix is added to a name typed without one.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    return c;
}

void set_field_colour(QWidget* field, const QString& colour) {
    QPalette p = field->palette();
    // Base colours entries and Window colours labels. Labels paint Window only with auto-fill on.
    p.setColor(QPalette::Base, QColor(colour));
    p.setColor(QPalette::Window, QColor(colour));
    field->setPalette(p);
    field->setAutoFillBackground(true);
    field->setProperty(colour_property, colour);
}

// A widget never coloured here gives an empty string.
QString field_colour(const QWidget* field) { return field->property(colour_property).toString(); }

int char_width(const QWidget* widget, int chars) {
    // Widths in characters are counted in digits, which is what the fields hold.
    return QFontMetrics(widget->font()).horizontalAdvance(QString(chars, QChar('0')));
}

int label_width(const QLabel* label, int chars) {
    // For example, a label whose text is wider than `chars` digits keeps its text width.
    return std::max(char_width(label, chars), label->sizeHint().width());
}

BootWidget* open_bootloader_window(QWidget* parent, devices::ZeDAD& device, const std::string& config,
                                   LockParent lock_parent, FileChoosers choosers) {
    QWidget* window = new_tool_window(parent, "Device's bootloader");
    return show_in(window, new BootWidget(window, device, "Bootloader", config, std::move(lock_parent),
                                          std::move(choosers)));
}

LoaderWidget* open_settings_loader_window(QWidget* parent, devices::ZeDAD& device, const std::string& config,
                                          LockParent lock_parent, FileChoosers choosers) {
    QWidget* window = new_tool_window(parent, "Device's settings' Loader");
    return show_in(window, new LoaderWidget(window, device, "Device's settings Loader", config,
                                            std::move(lock_parent), std::move(choosers)));
}

CurrentWidget* open_current_table_window(QWidget* parent, devices::ZeDAD& device, FileChoosers choosers) {
    // The smaller font is set before the panel is built, so the editor's widths are measured in
    // it.
    set_default_font_size(8);
    QWidget* window = new_tool_window(parent, "Current table management");
    return show_in(window, new CurrentWidget(window, device, "Current table management", std::move(choosers)));
}

}  // namespace gui
