// What the windows remember from one run to the next (the port, the device
// address, the log level, each file chooser's folder), in the settings store
// of the running program. Each build configuration has a store of its own,
// so that a factory and a customer build on one desk do not share a port.
#pragma once
#include <QString>
#include <QVariant>

#include <string>

namespace gui {

// Names the store after the program and its build configuration; call once,
// before the first window is made.
void use_store_of(const std::string& configuration);

// What was remembered under `key`; an invalid QVariant when nothing was.
QVariant remembered(const QString& key);
void remember(const QString& key, const QVariant& value);

}  // namespace gui
