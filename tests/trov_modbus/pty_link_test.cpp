// Real serial I/O through Qt over pseudo-terminals, against libmodbus as an
// independent slave: our framing proven against an implementation we did
// not write.
#include "trov_modbus/modbus.h"
#include "trov_modbus/testing/libmodbus_slave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh libmodbus slave on its own pty and a link on it. The slave is declared
// before the link, so it is built first and its path already exists when the link's constructor
// opens it.
class PtyLinkTest : public ::testing::Test {
protected:
    PtyLinkTest() : link(slave.path(), 19200, 0.5) {}
    LibmodbusSlave slave;
    Modbus link;
};

TEST_F(PtyLinkTest, ReadsAndWritesAgainstLibmodbus) {
    // The slave's holding registers answer with their own address (register 10 reads 10), and
    // every expected value in this file relies on that.
    EXPECT_THAT(link.read_registers(1, 10, 3), ElementsAre(10, 11, 12));
    // 125 registers is the most one function 3 request may ask for. In legacy mode the 255-byte
    // reply has to be gathered by silence instead of by its byte count.
    EXPECT_THAT(link.read_registers(1, 0, 125, {.mode = "legacy"}).back(), 124);
    link.write_register(1, 5, 0xBEEF);
    EXPECT_EQ(slave.holding_register(5), 0xBEEF);
    link.write_registers(1, 100, std::vector<std::uint16_t>{1, 2, 0xFFFF});
    EXPECT_THAT(link.read_registers(1, 100, 3), ElementsAre(1, 2, 0xFFFF));
    // Coil writes are checked on the slave's side, so libmodbus must have understood both the ON
    // frame and the OFF frame.
    link.write_single_coil(1, 7, "ON");
    EXPECT_TRUE(slave.coil(7));
    link.write_single_coil(1, 7, "OFF");
    EXPECT_FALSE(slave.coil(7));
}

TEST_F(PtyLinkTest, ExceptionRepliesFromLibmodbus) {
    try {
        link.read_registers(1, 1020, 10);  // past the slave's map
        FAIL();
    } catch (const IllegalRequestError& e) {
        EXPECT_STREQ(e.what(), "Illegal address");
    }
    // Writes outside the map must also come back as exception replies, for registers and coils
    // alike.
    EXPECT_THROW(link.write_register(1, 5000, 1), IllegalRequestError);
    EXPECT_THROW(link.write_single_coil(1, 5000, "ON"), IllegalRequestError);
    EXPECT_EQ(link.read_register(1, 3), 3);  // and the link goes on
}

TEST_F(PtyLinkTest, WrongAddressGetsNoAnswer) {
    // The slave serves address 1, so nothing answers slave 9. The per-call time-out of 0.05 s
    // keeps that wait short.
    EXPECT_THROW(link.read_register(9, 0, {.timeout = 0.05}), NoResponseError);
}

TEST_F(PtyLinkTest, ReopensWithEvenParityAndSurvivesLineFaults) {
    // Three close and open cycles, each followed by a read, show that every reopened port is set
    // up and answered.
    for (int i = 0; i < 3; ++i) {
        link.close();
        link.open(slave.path());
        EXPECT_EQ(link.read_register(1, 2), 2);
    }
    // a pty refuses a settings change that changes nothing
    link.set_parity("even");
    link.set_baudrate(19200);
    EXPECT_EQ(link.read_register(1, 4, {.hack = "bad_parity"}), 4);  // a pty does not check parity
    EXPECT_EQ(link.parity(), "even");
    // A pty also ignores the baud rate, so the request sent at a wrong rate is still answered.
    EXPECT_EQ(link.read_register(1, 4, {.hack = "bad_baudrate"}), 4);
    link.set_baudrate(460800);
    EXPECT_EQ(link.read_register(1, 6), 6);
}

TEST_F(PtyLinkTest, SecondOpenOfTheSamePortIsReportedBusy) {
    Modbus other;
    try {
        // The fixture's link already holds the pty, so a second Modbus opening the same path must
        // fail. Once the first link closes, the same object opens and reads.
        other.open(slave.path());
        FAIL();
    } catch (const SerialPortError& e) {
        EXPECT_THAT(e.what(), HasSubstr("port busy"));
    }
    link.close();
    other.open(slave.path());
    EXPECT_EQ(other.read_register(1, 1), 1);
}

// This covers three ways to reach a port that is not there: a missing device path, open() with no
// name, and a read on a link that was never opened.
TEST(PtyPort, MissingPortAndNoNameAreSerialPortErrors) {
    Modbus link;
    try {
        link.open("/dev/does-not-exist");
        FAIL();
    } catch (const SerialPortError& e) {
        EXPECT_THAT(e.what(), HasSubstr("could not open port /dev/does-not-exist"));
    }
    EXPECT_THROW(link.open(), SerialPortError);
    EXPECT_THROW(link.read_register(1, 0), SerialPortError);
}

TEST(PtyPort, SymlinkedPtyOpensByLinkName) {
    LibmodbusSlave slave;
    // The process id in the name keeps concurrent runs from sharing one link path.
    const std::string name = "/tmp/trov_link_test_" + std::to_string(::getpid());
    slave.pty().link(name);
    Modbus link(name);
    EXPECT_EQ(link.read_register(1, 9), 9);
}

// A pty pair made by socat: its ptys start in the raw state Qt sets, which
// is where even parity used to fail.
class SocatPair {
public:
    // Forks socat to make two linked ptys reachable through the symlinks a_ and b_. The child
    // reaches _exit(127) only if exec fails. The parent checks for both links up to 200 times at
    // 10 ms intervals, about 2 s, and goes on either way; ready() tells the test whether they
    // appeared.
    SocatPair() {
        const std::string base = "/tmp/trov_socat_" + std::to_string(::getpid());
        a_ = base + "_a";
        b_ = base + "_b";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execlp("socat", "socat", ("pty,raw,echo=0,link=" + a_).c_str(), ("pty,raw,echo=0,link=" + b_).c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && (::access(a_.c_str(), F_OK) != 0 || ::access(b_.c_str(), F_OK) != 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stops socat and waits for it so that the child is reaped.
    ~SocatPair() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ::access(a_.c_str(), F_OK) == 0 && ::access(b_.c_str(), F_OK) == 0; }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

private:
    pid_t pid_ = -1;
    std::string a_, b_;
};

TEST(PtyPort, SocatPtyOpensAndReopensWithEvenParity) {
    SocatPair pair;
    ASSERT_TRUE(pair.ready()) << "socat did not start";
    // The test plays the far device on b and never answers, so every request times out, yet its
    // bytes can still be read back.
    const int far = ::open(pair.b().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    Modbus link(pair.a(), 19200, 0.05);
    for (int i = 0; i < 3; ++i) {
        link.close();
        link.open(pair.a());
        // With the 50 ms time-out and no answer, the read fails. The request (slave 1, function 3,
        // address 0, count 1 and two CRC bytes) must still reach the far end after each reopen.
        EXPECT_THROW(link.read_register(1, 0), NoResponseError);
        Bytes got(8);
        pollfd pfd{far, POLLIN, 0};
        // Waits up to one second for the request bytes to become readable on the far end.
        ASSERT_EQ(::poll(&pfd, 1, 1000), 1);
        ASSERT_EQ(::read(far, got.data(), got.size()), 8);
        EXPECT_THAT(got, ElementsAre(1, 3, 0, 0, 0, 1, 0x84, 0x0A));
    }
    ::close(far);
}

}  // namespace
}  // namespace trov_modbus::testing
