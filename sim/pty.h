// The device's end of the line: the master side of a pseudo-terminal. The
// program under test opens the slave side as its serial port.
//
// The line holds a slave descriptor of its own for as long as it lives, so
// a master that closes the port never hangs the line up, and the device
// never has to touch the line's settings after start. Settings written from
// this side while a master opens the port would land in the middle of the
// master's own setup (or after it) and take its choices away.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Line settings as a master chose them on the slave side. The pty keeps
// the baud rate and PARODD (it clears PARENB itself), so these two are what
// can be compared with the device's own.
struct LineSettings {
    long baudrate = 19200;
    bool odd_parity = false;
    bool operator==(const LineSettings&) const = default;
};

class PtyLine {
public:
    // Opens a new pty; failures are core::IoError.
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& slave_path() const { return slave_path_; }

    enum class State { readable, idle };
    // Waits up to `timeout` for bytes.
    State wait(std::chrono::microseconds timeout);
    std::vector<std::uint8_t> read_available();
    // Drops what the line cannot take (a full input queue while no master
    // reads); the next master's setup flushes the rest.
    void write(const std::vector<std::uint8_t>& bytes);

    LineSettings master_settings() const;
    // Raw 8-bit line at the device's settings, IXON set, so that the first
    // master's own setup always changes something (see the tcsetattr note in
    // the link's port layer). Only before the slave path is handed out.
    void reset_slave_settings(const LineSettings& settings);

private:
    int fd_ = -1;
    int slave_fd_ = -1;
    std::string slave_path_;
};

// Baud rate <-> termios speed constant; 0 for a rate the pty cannot carry.
unsigned speed_constant(long baudrate);
long baudrate_of(unsigned speed);

// A symbolic link to the slave side, removed again when this goes away
// (if it still points there). A stale link is replaced; anything that is
// not a link is left alone and refused with core::IoError.
class SlaveLink {
public:
    SlaveLink(std::string path, const std::string& target);
    ~SlaveLink();
    SlaveLink(const SlaveLink&) = delete;
    SlaveLink& operator=(const SlaveLink&) = delete;

private:
    std::string path_;
    std::string target_;
};

}  // namespace sim
