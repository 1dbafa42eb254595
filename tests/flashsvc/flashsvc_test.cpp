// flashsvc end to end: the executable against libmodbus on a pty.
#include "run_flashsvc.h"
#include "trov_modbus/testing/libmodbus_slave.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using flashsvc_testing::Outcome;

Outcome flashsvc(const QStringList& args) { return flashsvc_testing::flashsvc(args, 10000); }

class FlashsvcTest : public ::testing::Test {
protected:
    // Puts `--port` and the fixture's pty path ahead of the caller's arguments, so each fixture
    // test reaches the slave without repeating the path.
    QStringList with_port(QStringList args) {
        return QStringList{"--port", QString::fromStdString(slave.path())} + args;
    }
    // Each test gets a new slave, so a register or coil written in one test cannot show up in
    // another; `served()` counts the requests it has answered.
    trov_modbus::testing::LibmodbusSlave slave;
};

TEST_F(FlashsvcTest, ReadsRegisters) {
    // The expected reply shows that the slave's holding registers start out holding their own
    // addresses, so reading 10 registers from 0 prints 0 to 9.
    const Outcome r = flashsvc(with_port({"read", "0", "10"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\n");
}

TEST_F(FlashsvcTest, WritesOneAndSeveralRegistersAndACoil) {
    // A write prints `None` on success and accepts a hex value; the second write gives two values,
    // so they land in registers 10 and 11, which is why register 11 then holds 8.
    EXPECT_EQ(flashsvc(with_port({"write", "3", "0x1234"})).out, "None\n");
    EXPECT_EQ(slave.holding_register(3), 0x1234);
    EXPECT_EQ(flashsvc(with_port({"write", "10", "7", "8"})).status, 0);
    EXPECT_EQ(slave.holding_register(11), 8);
    EXPECT_EQ(flashsvc(with_port({"coil", "4", "on"})).status, 0);
    EXPECT_TRUE(slave.coil(4));
}

TEST_F(FlashsvcTest, ExceptionReplyIsAnIoErrorWithExitOne) {
    // Register 2000 draws an exception reply from the slave: that is exit status 1 with the error
    // on stderr and nothing on stdout.
    const Outcome r = flashsvc(with_port({"read", "2000"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "IllegalRequestError: Illegal address\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(FlashsvcTest, EventsPrintEveryFeedbackField) {
    const Outcome r = flashsvc(with_port({"--events", "read", "0"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // `--events` prints the request, the link verdict and the reply as decimal byte lists before
    // the result itself.
    EXPECT_EQ(r.out,
              "Sent: [1, 3, 0, 0, 0, 1, 132, 10]\n"
              "Event: Frame_OK\n"
              "Received: [1, 3, 2, 0, 0, 184, 68]\n"
              "[0]\n");
}

TEST_F(FlashsvcTest, NoResponseWithEvents) {
    // No slave answers address 9, and the 0.05 timeout keeps the wait short; the event lines still
    // reach stdout while the error goes to stderr.
    const Outcome r = flashsvc(with_port({"--events", "--address", "9", "--timeout", "0.05", "read", "0"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("Event: No_response\nReceived: None\n"));
    EXPECT_EQ(r.err, "NoResponseError: Empty frame\n");
}

TEST_F(FlashsvcTest, TrafficRecordsEveryFrameOfEveryCallInOneFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("traffic.csv");
    // Both runs name the same file, so it is appended to: one header plus a TX and an RX row per
    // call gives the five rows checked below.
    EXPECT_EQ(flashsvc(with_port({"--traffic", file, "read", "0"})).status, 0);
    const Outcome silent = flashsvc(with_port({"--traffic", file, "--address", "9", "--timeout", "0.05", "read", "0"}));
    EXPECT_EQ(silent.status, 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "time_us,local_time,direction,length,bytes,verdict");
    // Drops the first two columns, the microsecond and local timestamps, which differ on every
    // run, so the rest can be compared exactly.
    for (QString& row : rows) row = row.section(',', 2);
    // TX rows carry no verdict; the unanswered call's RX row has length 0 and no bytes. The bytes
    // are the `--events` list in hex, for example 132 as 84.
    EXPECT_EQ(rows.mid(1), (QStringList{"TX,8,01 03 00 00 00 01 84 0A,", "RX,7,01 03 02 00 00 B8 44,Frame_OK",
                                        "TX,8,09 03 00 00 00 01 85 42,", "RX,0,,No_response"}));

    // A recording path in a directory that does not exist fails the command with status 1, not
    // with an argument error.
    const Outcome unwritable = flashsvc(with_port({"--traffic", dir.filePath("no/such/dir.csv"), "read", "0"}));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_THAT(unwritable.err, HasSubstr("cannot write traffic recording"));
}

TEST_F(FlashsvcTest, RepeatPrintsOneSummaryLine) {
    const Outcome r = flashsvc(with_port({"--repeat", "20", "read", "0", "125"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // 125 registers is the largest count the link accepts; timings vary, so only the shape of the
    // summary line is matched.
    EXPECT_THAT(r.out, MatchesRegex("repeat: 20 transactions, 0 failed, 0 with link events, [0-9]+ tx/s, "
                                    "median [0-9]+ us, p99 [0-9]+ us\n"));
}

TEST_F(FlashsvcTest, ValuesTheLinkRefusesExitTwo) {
    struct Case {
        QStringList args;
        const char* err;
    };
    // Each value is refused with exit status 2 and an exact message, including its spacing;
    // `served()` staying 0 afterwards shows no request reached the slave.
    for (const Case& c : {
             Case{{"read", "0", "126"}, "ValueError: quantity of registers 126 is not in  range(1, 126)\n"},
             Case{{"--address", "300", "read", "0"}, "ValueError: Modbus address shall be in [0..247]\n"},
             Case{{"--hack", "nope", "read", "0"}, "ValueError: Unsupported value nope for hack parameter\n"},
             Case{{"write", "0", "1", "70000"}, "ValueError: data[1] = 70000 thatis not in range(0, 65536)\n"},
         }) {
        const Outcome r = flashsvc(with_port(c.args));
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(slave.served(), 0);
}

// No slave is needed: every case must stop with exit 2 and an ArgumentError. Where `/dev/null` is
// given as the port, the argument error is still what gets reported.
TEST(Flashsvc, ArgumentErrorsExitTwo) {
    struct Case {
        QStringList args;
        const char* err;
    };
    for (const Case& c : {
             Case{{"--port", "/dev/null", "read", "abc"}, "ArgumentError: REG must be a number, not 'abc'\n"},
             Case{{"--baud", "fast", "read", "0"}, "ArgumentError: --baud must be a number, not 'fast'\n"},
             Case{{"read", "0"}, "ArgumentError: --port is needed for read\n"},
             Case{{"frobnicate"}, "ArgumentError: unknown command 'frobnicate' (see flashsvc --help)\n"},
             Case{{"--port", "/dev/null", "coil", "1", "maybe"},
                  "ArgumentError: coil state must be on, off or key:K, not 'maybe'\n"},
             Case{{"--port", "/dev/null", "write", "1"},
                  "ArgumentError: usage: flashsvc [options] write REG VALUE...\n"},
             Case{{"--port", "/dev/null", "read", "1", "2", "3"},
                  "ArgumentError: usage: flashsvc [options] read REG [COUNT]\n"},
             Case{{"--frob", "read", "0"}, "ArgumentError: unknown option --frob\n"},
             Case{{}, "ArgumentError: no command given (see flashsvc --help)\n"},
             Case{{"sign"}, "ArgumentError: usage: flashsvc [options] sign FILE...\n"},
             Case{{"verify"}, "ArgumentError: usage: flashsvc [options] verify FILE...\n"},
             Case{{"--rs485", "auto", "ports"},
                  "ArgumentError: --rs485 must be one of adapter, kernel, rts, not 'auto'\n"},
             Case{{"--rs485-delay-after", "100001", "ports"},
                  "ArgumentError: --rs485-delay-after must be 0 to 100000 microseconds, not '100001'\n"},
             Case{{"--config", "nope", "ports"},
                  "ArgumentError: --config must be one of zedad_customer_config, zedad_factory_config, "
                  "rize2_customer_config, rize2_factory_config, rize1_customer_config, rize1_factory_config, "
                  "morvane_customer_config, morvane_factory_config, not 'nope'\n"},
         }) {
        const Outcome r = flashsvc(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, c.err);
    }
}

// A pty switches no RTS: the refusal ends the command before a request.
TEST_F(FlashsvcTest, DirectionControlThePortRefusesIsOneErrorAndNothingIsSent) {
    // Neither mode can be applied to a pty, so each run must fail with exactly one line on stderr
    // and nothing served. The adapter run that follows shows the same slave still answers.
    for (const QString mode : {"kernel", "rts"}) {
        const Outcome r = flashsvc(with_port({"--rs485", mode, "--rs485-delay-before", "50", "read", "0"}));
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("SerialPortError: port " + slave.path() + " refuses RS-485 direction control " +
                                     mode.toStdString() + ": "));
        EXPECT_THAT(r.err, HasSubstr("; choose "));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(slave.served(), 0);
    const Outcome r = flashsvc(with_port({"--rs485", "adapter", "read", "0", "2"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[0, 1]\n");
}

TEST_F(FlashsvcTest, LinkOptionsMayFollowTheCommand) {
    // Link options placed after the command's own arguments must still be parsed.
    const Outcome r = flashsvc({"read", "0", "2", "--port", QString::fromStdString(slave.path()), "--events"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Event: Frame_OK\n"));
    EXPECT_THAT(r.out, HasSubstr("[0, 1]\n"));
}

TEST(Flashsvc, VersionNamesTheBuildConfigurationItsKeysAndItsRelease) {
    // Only the layout is fixed: the configuration name, the key list and the release kind may
    // differ between builds.
    const Outcome r = flashsvc({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, MatchesRegex("flashsvc [0-9.]+\nconfiguration: [a-z_]+ \\(.+\\)\nkeys: [a-z ,]+\n"
                                    "release: (customer|factory)\n"));
}

TEST(Flashsvc, MissingPortIsAnIoError) {
    // A port that cannot be opened is an I/O error with status 1, unlike the argument errors that
    // exit 2.
    const Outcome r = flashsvc({"--port", "/dev/no-such-port", "read", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("SerialPortError: could not open port /dev/no-such-port"));
}

TEST(Flashsvc, HelpListsEveryCommand) {
    const Outcome r = flashsvc({"--help"});
    EXPECT_EQ(r.status, 0);
    // Each name must be preceded by two spaces and followed by one, so it matches an entry in the
    // command listing rather than a word in the prose.
    for (const char* cmd : {"ports",     "read",          "write",       "coil",          "query", "diag",
                            "restart",   "diag-register", "listen-only", "clear-overrun", "id",    "event-counter",
                            "event-log", "server-id",     "sign",        "verify",        "load",  "program",
                            "areas",     "status",        "table",       "records"})
        EXPECT_THAT(r.out, HasSubstr(std::string("  ") + cmd + " ")) << cmd;
}

// The finished devices of a record file as a table; the torn end a crash
// left is a warning, not a failure.
TEST(Flashsvc, RecordsAsCsvSkipATornEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.jsonl");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two whole JSON lines followed by a cut-off third line, like the end of a file whose writer
    // stopped mid-record.
    file.write(R"({"station":"/dev/ttyUSB0","serial_after":12,"verdict":"passed"})"
               "\n"
               R"({"station":"/dev/ttyUSB1","serial_after":13,"verdict":"failed","reason":"Verify failed: A, B"})"
               "\n"
               R"({"station":"/dev/ttyUSB0","seri)");
    file.close();

    const Outcome r = flashsvc({"records", path, "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The columns are fixed whatever the records hold: absent fields stay empty, and a reason
    // containing a comma is quoted.
    EXPECT_EQ(r.out,
              "time,station,kind,serial_before,serial_after,date_code,verdict,reason,firmware,settings,version,build\n"
              ",/dev/ttyUSB0,,,12,,passed,,,,,\n"
              ",/dev/ttyUSB1,,,13,,failed,\"Verify failed: A, B\",,,,\n");
    EXPECT_THAT(r.err, HasSubstr("line 3 is not a whole record and was skipped"));

    // A missing record file is status 1, and the message names the file.
    const Outcome missing = flashsvc({"records", dir.filePath("none.jsonl"), "--csv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("none.jsonl"));
}

}  // namespace
