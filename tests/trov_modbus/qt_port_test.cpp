// The Qt serial port on a pty, seen from the pty's master side.
#include "trov_modbus/errors.h"
#include "trov_modbus/serial_port.h"
#include "trov_modbus/testing/pty_pair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;

// Each test opens a Qt-backed port on the slave side of a fresh pty pair and plays the device from
// the master side. The pty is declared before the port, so slave_path() exists when
// make_serial_port runs.
class QtPortTest : public ::testing::Test {
protected:
    QtPortTest() {
        port->set_timeout(0.05);
        port->open();
    }
    void from_device(const Bytes& bytes) { ASSERT_EQ(::write(pty.master_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Waits (without a time limit on the outcome) until the port holds n bytes.
    void until_waiting(std::size_t n) {
        // Sleeps up to 1000 times for 1 ms, about 1 s in all, then returns either way. The
        // caller's own check decides the outcome.
        for (int i = 0; i < 1000 && port->in_waiting() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PtyPair pty;
    std::unique_ptr<SerialPort> port = make_serial_port(pty.slave_path());
};

TEST_F(QtPortTest, ReadReturnsWhatCameWithinTheTimeOutBytesUnchanged) {
    from_device({0xFF, 0x00, 0x11});
    // read(5) gets only the three bytes that arrived before the 0.05 s time-out. A further read
    // with nothing waiting returns empty instead of throwing.
    EXPECT_THAT(port->read(5), ElementsAre(0xFF, 0x00, 0x11));
    EXPECT_TRUE(port->read(1).empty());
}

TEST_F(QtPortTest, WaitingBytesCanBeCountedAndDiscarded) {
    from_device({1, 2, 3, 4});
    until_waiting(4);
    EXPECT_EQ(port->in_waiting(), 4u);
    EXPECT_THAT(port->read(2), ElementsAre(1, 2));
    EXPECT_EQ(port->in_waiting(), 2u);
    from_device({5});
    until_waiting(3);
    // reset_input_buffer drops the three bytes already counted, so the read that follows finds
    // nothing.
    port->reset_input_buffer();
    EXPECT_EQ(port->in_waiting(), 0u);
    EXPECT_TRUE(port->read(1).empty());
}

TEST_F(QtPortTest, WrittenBytesHaveLeftOnReturn) {
    port->write({0x01, 0xFF, 0x00, 0xFF});
    pollfd pfd{pty.master_fd(), POLLIN, 0};
    // With a zero time-out, poll succeeds only if write() returned after its bytes had reached the
    // master side.
    ASSERT_EQ(::poll(&pfd, 1, 0), 1);  // already there, no waiting
    Bytes got(8);
    // Shrinks the buffer to the count read() actually returned, so the match compares only the
    // received bytes.
    got.resize(static_cast<std::size_t>(::read(pty.master_fd(), got.data(), got.size())));
    EXPECT_THAT(got, ElementsAre(0x01, 0xFF, 0x00, 0xFF));
}

TEST_F(QtPortTest, SettingsReachTheLine) {
    termios tio{};
    port->set_parity(Parity::odd);
    port->set_baudrate(460800);
    ASSERT_EQ(::tcgetattr(pty.master_fd(), &tio), 0);
    // The settings are read back from the master's termios, which proves they were applied to the
    // line and not just stored. Even parity must then clear PARODD again.
    EXPECT_TRUE(tio.c_cflag & PARODD);
    EXPECT_EQ(::cfgetospeed(&tio), B460800);
    port->set_parity(Parity::even);
    ASSERT_EQ(::tcgetattr(pty.master_fd(), &tio), 0);
    EXPECT_FALSE(tio.c_cflag & PARODD);
}

TEST_F(QtPortTest, ClosedPortRefusesIo) {
    port->close();
    EXPECT_FALSE(port->is_open());
    EXPECT_THROW(port->read(1), SerialPortError);
    EXPECT_THROW(port->write({1}), SerialPortError);
    // A closed port can be opened again with the same object.
    port->open();
    EXPECT_TRUE(port->is_open());
}

}  // namespace
}  // namespace trov_modbus::testing
