// Baud rates that have no termios speed constant (Linux only).
#pragma once

namespace trov_modbus {

// Sets `baudrate` on the open terminal `fd`, in and out; false (errno set)
// where the system or the driver cannot.
bool set_custom_baudrate(int fd, long baudrate);

}  // namespace trov_modbus
