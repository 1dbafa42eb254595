// Pseudo-terminals keep the settings of their last user and their driver
// drops the parity flag. When a pty already holds the settings Qt asks for,
// Qt's parity request changes nothing and the driver refuses it (EINVAL), so
// every reopen of a pty with even parity would fail. PtyReset nudges a pty's
// settings (IXON on) so that Qt's next change is a real one, and keeps its
// own descriptor open until Qt has opened the port, so the far side never
// sees a hang-up in between. Real serial ports are left alone.
#pragma once
#include <string>

namespace trov_modbus {

class PtyReset {
public:
    explicit PtyReset(const std::string& path);
    ~PtyReset();
    PtyReset(const PtyReset&) = delete;
    PtyReset& operator=(const PtyReset&) = delete;

private:
    int fd_ = -1;
};

}  // namespace trov_modbus
