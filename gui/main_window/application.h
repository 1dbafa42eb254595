// The application object. An exception escaping a slot or a timer is an
// unhandled error: it is written to the console and the event loop goes on;
// no exception ever crosses Qt's event loop. Spin boxes and combo boxes of
// every window take the mouse wheel only when focused (WheelGuard).
#pragma once
#include <QApplication>

#include <exception>
#include <iosfwd>
#include <string>

namespace gui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Where unhandled errors go (std::cerr by default).
    static void set_console(std::ostream* console);
};

// "Unhandled error: <class>: <message>" for the exception being handled.
std::string unhandled_error_text(const std::exception_ptr& error);

// True when a window can be shown: a display, a Wayland socket or an
// explicit Qt platform is set.
bool display_available();

}  // namespace gui
