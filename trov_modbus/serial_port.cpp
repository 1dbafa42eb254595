#include "trov_modbus/serial_port.h"

#include "trov_modbus/qt_serial_port.h"
#if defined(__linux__)
#include "trov_modbus/posix_serial_port.h"
#endif

namespace trov_modbus {

// Qt's port costs more per exchange than a whole t3.5 at high baud rates
// (its own buffer, event notifiers, millisecond waits); Linux gets the
// direct one.
std::unique_ptr<SerialPort> make_serial_port(std::optional<std::string> name) {
#if defined(__linux__)
    return std::make_unique<PosixSerialPort>(std::move(name));
#else
    return std::make_unique<QtSerialPort>(std::move(name));
#endif
}

}  // namespace trov_modbus
