// Pseudo-terminals keep the settings of their last user as long as someone
// holds them open, and their driver drops the parity flag. A settings request
// that asks for parity and changes nothing else is then refused (EINVAL).
// QtSerialPort skips no-op changes on an open port; PtyReset covers opening:
// it nudges a pty's settings (IXON on) so that Qt's open is a real change,
// and keeps its own descriptor open until Qt has opened the port, so the far
// side never sees a hang-up in between. Real serial ports are left alone.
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
