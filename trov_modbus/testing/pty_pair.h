// A pseudo-terminal for tests and tools: the master side stays with the
// caller (a slave simulator or a peer library), the slave side is opened by
// name like any serial port. The pair holds one slave descriptor of its own,
// so the master never sees a hang-up while the port is closed and reopened.
#pragma once
#include <string>

namespace trov_modbus::testing {

class PtyPair {
public:
    // Raw, no echo. Throws core::IoError when the system has no ptys left.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master_fd() const { return master_; }
    // e.g. "/dev/pts/7"
    const std::string& slave_path() const { return slave_path_; }
    // Adds a symbolic link to the slave (replacing what is there); removed
    // with the pair. Returns `link_path`.
    const std::string& link(const std::string& link_path);

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::string link_path_;
};

}  // namespace trov_modbus::testing
