// The production serial ports on a pty, seen from the pty's master side:
// the same contract for the termios port and the Qt one.
#include "trov_modbus/errors.h"
#include "trov_modbus/posix_serial_port.h"
#include "trov_modbus/qt_serial_port.h"
#include "trov_modbus/testing/pty_pair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

template <typename Port>
class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest() {
        port->set_timeout(0.05);
        port->open();
    }
    void from_device(const Bytes& bytes) {
        ASSERT_EQ(::write(pty.master_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Waits (without a time limit on the outcome) until the port holds n bytes.
    void until_waiting(std::size_t n) {
        for (int i = 0; i < 1000 && port->in_waiting() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PtyPair pty;
    std::unique_ptr<SerialPort> port = std::make_unique<Port>(pty.slave_path());
};

using Ports = ::testing::Types<PosixSerialPort, QtSerialPort>;
TYPED_TEST_SUITE(SerialPortTest, Ports);

TYPED_TEST(SerialPortTest, ReadReturnsWhatCameWithinTheTimeOutBytesUnchanged) {
    this->from_device({0xFF, 0x00, 0x11});
    EXPECT_THAT(this->port->read(5), ElementsAre(0xFF, 0x00, 0x11));
    EXPECT_TRUE(this->port->read(1).empty());
}

TYPED_TEST(SerialPortTest, ReadReturnsAsSoonAsTheCountIsIn) {
    this->port->set_timeout(5);
    std::thread device([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        this->from_device({1, 2, 3});
    });
    const double start = this->port->now();
    EXPECT_THAT(this->port->read(3), ElementsAre(1, 2, 3));
    EXPECT_LT(this->port->now() - start, 4.0);
    device.join();
}

TYPED_TEST(SerialPortTest, WaitingBytesCanBeCountedAndDiscarded) {
    this->from_device({1, 2, 3, 4});
    this->until_waiting(4);
    EXPECT_EQ(this->port->in_waiting(), 4u);
    EXPECT_THAT(this->port->read(2), ElementsAre(1, 2));
    EXPECT_EQ(this->port->in_waiting(), 2u);
    this->from_device({5});
    this->until_waiting(3);
    this->port->reset_input_buffer();
    EXPECT_EQ(this->port->in_waiting(), 0u);
    EXPECT_TRUE(this->port->read(1).empty());
}

TYPED_TEST(SerialPortTest, WrittenBytesHaveLeftOnReturn) {
    this->port->write({0x01, 0xFF, 0x00, 0xFF});
    pollfd pfd{this->pty.master_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 0), 1);  // already there, no waiting
    Bytes got(8);
    got.resize(static_cast<std::size_t>(::read(this->pty.master_fd(), got.data(), got.size())));
    EXPECT_THAT(got, ElementsAre(0x01, 0xFF, 0x00, 0xFF));
}

TYPED_TEST(SerialPortTest, SettingsReachTheLine) {
    termios tio{};
    this->port->set_parity(Parity::odd);
    this->port->set_baudrate(460800);
    ASSERT_EQ(::tcgetattr(this->pty.master_fd(), &tio), 0);
    EXPECT_TRUE(tio.c_cflag & PARODD);
    EXPECT_EQ(::cfgetospeed(&tio), B460800);
    this->port->set_parity(Parity::even);
    ASSERT_EQ(::tcgetattr(this->pty.master_fd(), &tio), 0);
    EXPECT_FALSE(tio.c_cflag & PARODD);
}

TYPED_TEST(SerialPortTest, ClosedPortRefusesIo) {
    this->port->close();
    EXPECT_FALSE(this->port->is_open());
    EXPECT_THROW(this->port->read(1), SerialPortError);
    EXPECT_THROW(this->port->write({1}), SerialPortError);
    this->port->open();
    EXPECT_TRUE(this->port->is_open());
}

// A pty whose far end can be closed, like an adapter pulled out.
class VanishingLine {
public:
    VanishingLine() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        path_ = ::ptsname(master_);
    }
    ~VanishingLine() { vanish(); }
    void vanish() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

// Qt reports a vanished device only where its platform code sees a resource
// error (not for a pty hung up on Linux), so this is the termios port's.
TEST(PosixSerialPort, DeviceThatGoesAwayIsNamedOnceAndThePortCloses) {
    using Use = std::function<void(SerialPort&)>;
    // clang-format off
    const std::vector<std::pair<const char*, Use>> uses = {
        {"read", [](SerialPort& p) { p.read(5); }},
        {"bytes waiting", [](SerialPort& p) { p.in_waiting(); }},
        {"write", [](SerialPort& p) {
             for (int i = 0; i < 10000; ++i) p.write(Bytes(64, 0x55));  // until the line refuses
         }},
    };
    // clang-format on
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        VanishingLine line;
        PosixSerialPort port(line.path());
        port.set_timeout(0.2);
        port.open();
        line.vanish();
        try {
            use(port);
            ADD_FAILURE() << "no error";
        } catch (const SerialPortError& e) {
            EXPECT_THAT(e.what(), HasSubstr("lost port " + line.path()));
        }
        EXPECT_FALSE(port.is_open());
        EXPECT_THROW(port.read(1), SerialPortError);
    }
}

}  // namespace
}  // namespace trov_modbus::testing
