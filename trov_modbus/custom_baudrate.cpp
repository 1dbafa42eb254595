// Kept apart: the kernel's termios2 header clashes with <termios.h>.
#include "trov_modbus/custom_baudrate.h"

#include <cerrno>

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);
#endif

namespace trov_modbus {

bool set_custom_baudrate(int fd, long baudrate) {
#if defined(__linux__)
    struct termios2 tio {};
    // The current settings are read first so that only the speed fields change; a failing ioctl
    // leaves its errno for the caller.
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    // Clears both the output speed bits and the input ones (shifted by IBSHIFT), then marks both
    // as BOTHER so the driver takes the plain numbers in c_ispeed and c_ospeed.
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baudrate);
    tio.c_ospeed = static_cast<speed_t>(baudrate);
    return ioctl(fd, TCSETS2, &tio) == 0;
#else
    (void)fd;
    (void)baudrate;
    // On other systems the call always fails with EINVAL.
    errno = EINVAL;
    return false;
#endif
}

}  // namespace trov_modbus
