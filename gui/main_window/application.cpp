/*
 * Catches any exception thrown during Qt event dispatch in notify, turns it into one line of text
 * and writes it to a console stream that set_console can redirect. The stream pointer is one
 * file-level static shared by all Application objects. The constructor installs WheelGuard, and
 * display_available reads the environment before any window is made.
 */
#include "gui/main_window/application.h"

#include "core/errors.h"
#include "gui/widgets/wheel_guard.h"

#include <cstdlib>
#include <iostream>
#include <typeinfo>

namespace gui {

namespace {

std::ostream* console_stream = &std::cerr;

bool set_in_environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one set to an empty string both count as absent.
    return value && *value;
}

}  // namespace

std::string unhandled_error_text(const std::exception_ptr& error) {
    try {
        // Handlers are tried in order, so the first one matching the thrown type decides the text.
        std::rethrow_exception(error);
    } catch (const core::IoError& e) {
        return std::string("Unhandled error: ") + e.class_name() + ": " + e.what();
    } catch (const core::ValueError& e) {
        return std::string("Unhandled error: ValueError: ") + e.what();
    } catch (const core::KeyError& e) {
        return std::string("Unhandled error: KeyError: ") + e.what();
    } catch (const std::exception& e) {
        // typeid names are implementation-defined and may be mangled.
        return std::string("Unhandled error: ") + typeid(e).name() + ": " + e.what();
    } catch (...) {
        return "Unhandled error: unknown exception";
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) { WheelGuard::install(*this); }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        *console_stream << unhandled_error_text(std::current_exception()) << std::endl;
        // Reports the event as unhandled, and the event loop goes on.
        return false;
    }
}

// Null restores std::cerr, so console_stream is never null.
void Application::set_console(std::ostream* console) { console_stream = console ? console : &std::cerr; }

bool display_available() {
    return set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY") ||
           set_in_environment("QT_QPA_PLATFORM");
}

}  // namespace gui
