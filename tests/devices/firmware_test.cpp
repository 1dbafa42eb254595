/*
 * Drives the ZeDAD driver's bootloader entry, HEX programming and record retries against a
 * scripted Modbus link. It then checks the exact frames sent, their baud rates and time-outs, the
 * sleeps requested and the log. Each test queues replies or silences on bus.line before calling
 * the driver, and each queued item answers the next request in turn. The fixture replaces the
 * driver's sleep with a recorder. Programming runs entry, then erase, then one multiple-register
 * write per HEX record; after an unanswered or garbled try, a diagnostic echo probes the line
 * before the retry.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "devices/hex_file.h"
#include "devices/zedad_device.h"
#include "test_support.h"
#include "trov_modbus/errors.h"

namespace {

using namespace devices_test;
using devices::ZeDAD;

// data_words is what the driver writes to line_reg for this record, and eof_words is the same for
// eof_line. Only data_line ends in a newline, so both line forms are read.
const std::string data_line = ":10000000000102030405060708090A0B0C0D0E0F78\n";
const std::string eof_line = ":00000001FF";
const std::vector<std::uint16_t> data_words = {4096, 0, 1, 515, 1029, 1543, 2057, 2571, 3085, 3599, 30720};
const std::vector<std::uint16_t> eof_words = {0, 1, 65280};
// This is the register that each record's words are written to.
constexpr long line_reg = 61440;

// A data record at `address` with one byte, checksum computed.
std::string record(int address) {
    // Sums the record's bytes: the count 1, the address's two bytes, type 0 and the data byte
    // 0xAB. The checksum byte makes the total a multiple of 256. For address 0 the sum is 172, so
    // the checksum is 84, written 54, giving ":01000000AB54". The outer % 256 turns a would-be 256
    // into 0.
    const int sum = 1 + (address >> 8) + (address & 0xFF) + 0 + 0xAB;
    char buf[32];
    std::snprintf(buf, sizeof buf, ":01%04X00AB%02X", address, (256 - sum % 256) % 256);
    return buf;
}

class FirmwareTest : public ::testing::Test {
protected:
    // line scripts the replies, and link is the port handed to the driver; its writes() records
    // each frame with its baud rate and time-out.
    ScriptedLink bus;
    // The device uses slave address 1 and unlock key 0x1234, which the unlock frame carries unless
    // invoke_bootloader is given a key.
    ZeDAD dev{bus.link.get(), 1, 0x1234};
    std::vector<double> sleeps;
    // Collects log messages so that tests can check their levels, texts and counts.
    ScopedLog log;

    void SetUp() override {
        // Records each requested sleep instead of waiting.
        dev.set_sleep([this](double s) { sleeps.push_back(s); });
    }
    // Returns the i-th frame written, counting from 0; at() makes a short list fail the test
    // instead of reading past its end.
    Bytes sent(size_t i) const { return bus.writes().at(i).bytes; }
    // Queues the reply to a function-5 single coil write, which echoes the coil and its value.
    void ack_coil(long coil, long data) { bus.line->reply(single_write(1, 5, coil, data)); }
    // Unlock, bootloader at the first attempt, identity "Boot 2.00".
    void script_entry() {
        ack_coil(0, 0x1234);
        ack_coil(16, 0xFF00);
        bus.line->reply(read_reply(1, {2248}));
    }
    void ack_line(size_t words) { bus.line->reply(multiple_write_reply(1, line_reg, static_cast<long>(words))); }
    // Counts the writes identical to frame; the tests use it to count attempts and retries.
    size_t count_sent(const Bytes& frame) const {
        size_t n = 0;
        for (const auto& w : bus.writes()) n += w.bytes == frame;
        return n;
    }
    // Leaves out DEBUG messages, such as the logged HEX lines.
    std::vector<std::string> info_and_above() const { return log->messages(logging::INFO); }
};

TEST_F(FirmwareTest, EntersBootloaderAtTheThirdAttempt) {
    // The unlock is answered, the first entry attempt gets no answer, the second is refused with
    // an exception and the third is accepted; then comes the identity read.
    ack_coil(0, 0x1234);
    bus.line->silence();
    bus.line->reply(exception_reply(1, 5, 6));
    ack_coil(16, 0xFF00);
    bus.line->reply(read_reply(1, {2248}));

    dev.invoke_bootloader();

    EXPECT_EQ(sent(0), single_write(1, 5, 0, 0x1234)) << "unlock with the driver's key";
    // There are three coil-16 writes, one per attempt, each with a 0.1 s sleep and a progress
    // mark. The identity read of register 263 follows them as write 4.
    EXPECT_EQ(count_sent(single_write(1, 5, 16, 0xFF00)), 3u);
    EXPECT_EQ(sent(4), read_request(1, 263, 1));
    EXPECT_EQ(sleeps, (std::vector<double>{0.1, 0.1, 0.1}));
    EXPECT_EQ(info_and_above(),
              (std::vector<std::string>{"[!Events]", "Wait for RiZE bootloader [new][!n]", "▉[!n]", "▉[!n]", "▉[!n]",
                                        " Done[!n]", "Device is running: Boot 2.00"}));
}

TEST_F(FirmwareTest, GivesUpAfter29AttemptsInThreeSeconds) {
    // Nothing is scripted, so every request goes unanswered. The unlock failure is only logged,
    // and entry is retried until the driver gives up: 29 coil writes plus the unlock make 30
    // writes, each attempt leaving one mark.
    try {
        dev.invoke_bootloader(0x4321);
        FAIL() << "no error";
    } catch (const trov_modbus::ModbusError& e) {
        EXPECT_STREQ(e.what(), "Failed to access device bootloader");
    }
    EXPECT_EQ(sent(0), single_write(1, 5, 0, 0x4321)) << "the given key wins";
    EXPECT_EQ(count_sent(single_write(1, 5, 16, 0xFF00)), 29u);
    EXPECT_EQ(bus.writes().size(), 30u);
    EXPECT_TRUE(log->has(logging::INFO, "Unlock command failed"));
    EXPECT_EQ(log->count("▉[!n]"), 29);
    const auto tail = info_and_above();
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[tail.size() - 2], " Failed[!n]");
    EXPECT_EQ(tail.back(), "[Events]");
}

// With 0.1 s sleeps, time-outs of 0.3, 1.0 and 0.05 s allow 2, 9 and 0 entry attempts. Every run
// also sends the unlock write, hence 1 + attempts writes.
TEST_F(FirmwareTest, AttemptCountFloorsLikeBinaryFloatingPoint) {
    struct Case {
        double timeout;
        size_t attempts;
    } cases[] = {{0.3, 2}, {1.0, 9}, {0.05, 0}};
    for (const auto& c : cases) {
        ScriptedLink other;
        // Each case needs a fresh link and device so that writes are counted from zero; its sleep
        // does nothing.
        ZeDAD d(other.link.get());
        d.set_sleep([](double) {});
        EXPECT_THROW(d.invoke_bootloader(1, c.timeout), trov_modbus::ModbusError);
        EXPECT_EQ(other.writes().size(), 1 + c.attempts) << c.timeout;
    }
}

TEST_F(FirmwareTest, ApplicationStillRunningAfterEntryIsAnError) {
    ack_coil(0, 0x1234);
    ack_coil(16, 0xFF00);
    // The identity read returns a value the driver logs, at ERROR, as "ZeDAD 2.00", so entry is
    // reported as failed.
    bus.line->reply(read_reply(1, {1224}));
    try {
        dev.invoke_bootloader();
        FAIL() << "no error";
    } catch (const trov_modbus::ModbusError& e) {
        EXPECT_STREQ(e.what(), "Device does not turn to bootloader");
    }
    EXPECT_TRUE(log->has(logging::ERROR, "Device is running: ZeDAD 2.00"));
}

TEST_F(FirmwareTest, ProgramsEveryRecordInFileOrder) {
    script_entry();
    // The erase, on coil 17, is acknowledged; then each of the two records gets one
    // acknowledgement.
    ack_coil(17, 0xFF00);
    ack_line(data_words.size());
    ack_line(eof_words.size());
    std::vector<std::pair<size_t, size_t>> progress;

    dev.bt_program({data_line, eof_line}, "normal",
                   [&](size_t done, size_t total) { progress.emplace_back(done, total); });

    ASSERT_EQ(bus.writes().size(), 6u);
    EXPECT_EQ(sent(3), single_write(1, 5, 17, 0xFF00));
    // The erase write gets a 3 s time-out rather than the usual one.
    EXPECT_DOUBLE_EQ(bus.writes()[3].timeout, 3.0);
    EXPECT_EQ(sent(4), multiple_write_request(1, line_reg, data_words));
    EXPECT_EQ(sent(5), multiple_write_request(1, line_reg, eof_words));
    // Progress is reported after each record as (done, total), with total being the two records.
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(sleeps, (std::vector<double>{0.1, 0.1}));
    const auto msgs = info_and_above();
    const std::vector<std::string> tail(msgs.end() - 6, msgs.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Device is running: Boot 2.00", "Erase NVPM",
                                              "Transfert hex file lines and write it to NVPM", "Processing [new][!n]",
                                              "▉[!n]", " Done[!n]"}));
    EXPECT_EQ(msgs.front(), "Invoke bootloader");
    EXPECT_TRUE(log->has(logging::DEBUG, "10000000000102030405060708090A0B0C0D0E0F78"));
    // A normal-speed run stays at 19200 baud throughout.
    EXPECT_EQ(bus.link->baudrate(), 19200);
}

TEST_F(FirmwareTest, ProgressMarkAfterRecordZeroAndEveryTwentieth) {
    std::vector<std::string> lines;
    // Queues 41 one-byte records at addresses 0 to 40, each acknowledged.
    for (int i = 0; i < 41; ++i) {
        lines.push_back(record(i));
        ack_line(3);
    }
    dev.write_lines(lines, line_reg);
    // Marks after records 0, 20 and 40 make three.
    EXPECT_EQ(log->count("▉[!n]"), 3);
    EXPECT_EQ(bus.writes().size(), 41u);
}

TEST_F(FirmwareTest, RecordFailingFourTimesThenSucceedingCompletes) {
    // Each try after an unanswered one is preceded by an echo with a new value.
    bus.line->silence();
    // Tries 1 to 4 go unanswered, with echoes 1 to 3 answered between them. Echo 4 then precedes
    // the fifth try, which is acknowledged below.
    for (long probe = 1; probe <= 3; ++probe) {
        bus.line->reply(echo_reply(1, 0, probe));
        bus.line->silence();
    }
    bus.line->reply(echo_reply(1, 0, 4));
    ack_line(eof_words.size());
    dev.write_lines({eof_line}, line_reg);

    const Bytes record = multiple_write_request(1, line_reg, eof_words);
    ASSERT_EQ(bus.writes().size(), 9u);
    // Writes alternate, with the record at even indices and the echo with value t at index 2t − 1,
    // for t from 1 to 4: 1 + 4 × 2 = 9 writes. Each echo is function 8, sub-function 0, data t,
    // with CRC.
    for (long t = 1; t <= 4; ++t) {
        EXPECT_EQ(sent(2 * t - 1), with_crc({1, 8, 0, 0, 0, static_cast<std::uint8_t>(t)}));
        EXPECT_EQ(sent(2 * t), record);
        // Each failed try is logged with its line and its try number, counting from 1.
        EXPECT_TRUE(log->has(logging::INFO, "Modbus error Empty frame on line 0 try " + std::to_string(t)));
    }
    EXPECT_EQ(log->count(" Done[!n]"), 1);
}

TEST_F(FirmwareTest, LateAnswerIsDrainedAndTheLineProbedBeforeTheRetry) {
    std::vector<std::string> events;
    // Collects the event name the link reports for each exchange.
    bus.link->register_feedback_handler([&](const trov_modbus::Feedback& f) {
        if (f.event) events.push_back(*f.event);
    });
    const Bytes ack = multiple_write_reply(1, line_reg, static_cast<long>(data_words.size()));
    bus.line->reply({{0.15, ack}});  // try 1 of record 0: answered after the time-out
    // The late answer to try 1 is discarded; then the probe and try 2 succeed.
    bus.line->reply(echo_reply(1, 0, 1));
    bus.line->reply(ack);  // try 2
    bus.line->silence();   // record 1: lost
    bus.line->reply(echo_reply(1, 0, 2));
    bus.line->reply(ack);
    dev.write_lines({data_line, data_line}, line_reg);

    // The events run in order: the timed-out try, the discarded late reply, the probe and try 2,
    // then record 1's lost try, its probe and its retry.
    EXPECT_EQ(events, (std::vector<std::string>{"No_response", "Late reply discarded", "Frame_OK", "Frame_OK",
                                                "No_response", "Frame_OK", "Frame_OK"}));
    // Each of the two records is sent twice.
    EXPECT_EQ(count_sent(multiple_write_request(1, line_reg, data_words)), 4u);
    EXPECT_TRUE(log->has(logging::INFO, "Modbus error Empty frame on line 1 try 1"));
}

TEST_F(FirmwareTest, RetriesAfterEachKindOfFailure) {
    const Bytes record = multiple_write_request(1, line_reg, eof_words);
    // The probe after the first failed try carries the value 1.
    const Bytes probe = with_crc({1, 8, 0, 0, 0, 1});
    struct Case {
        const char* what;
        std::function<void(ScriptedPort&)> script;  // first try, and what it takes to succeed
        std::vector<Bytes> frames;                  // sent, in order
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"exception reply: a whole answer, the retry goes at once",
         [](ScriptedPort& l) { l.reply(exception_reply(1, 16, 6)); },
         {record, record}},
        {"garbled answer: back in step first",
         [](ScriptedPort& l) { l.reply(with_crc({1, 16, 0xF0, 0, 0, 3, 0})); l.reply(echo_reply(1, 0, 1)); },
         {record, probe, record}},
        {"a stale answer meets the probe: another probe",
         [](ScriptedPort& l) {
             // Try 1 is unanswered, and its late acknowledgement then arrives as the answer to
             // probe 1. That takes a second probe, with value 2, before the retry.
             l.silence();
             l.reply(multiple_write_reply(1, line_reg, 3));
             l.reply(echo_reply(1, 0, 2));
         },
         {record, probe, with_crc({1, 8, 0, 0, 0, 2}), record}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh link and device, so its frames are compared from the first write.
        ScriptedLink link;
        ZeDAD device(link.link.get(), 1, 0x1234);
        c.script(*link.line);
        // After each case's script, the record's final try is acknowledged.
        link.line->reply(multiple_write_reply(1, line_reg, 3));
        device.write_lines({eof_line}, line_reg);
        std::vector<Bytes> frames;
        for (const auto& w : link.writes()) frames.push_back(w.bytes);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(FirmwareTest, FiveFailuresEndTheTransferWithTheLastError) {
    ack_line(eof_words.size());
    // Record 0 succeeds, while record 1 gets four exception replies with code 6 and a fifth with
    // code 4.
    for (int i = 0; i < 4; ++i) bus.line->reply(exception_reply(1, 16, 6));
    bus.line->reply(exception_reply(1, 16, 4));
    try {
        dev.write_lines({eof_line, data_line, eof_line}, line_reg);
        FAIL() << "no error";
    } catch (const trov_modbus::ModbusError& e) {
        // The thrown error is exactly ModbusError, not a subclass.
        EXPECT_EQ(typeid(e), typeid(trov_modbus::ModbusError));
        EXPECT_NE(std::string(e.what()), "") << "carries the last error's text";
        EXPECT_TRUE(log->has(logging::INFO, std::string("Modbus error ") + e.what() + " on line 1 try 5"));
    }
    // There is one write for record 0 and five for record 1; record 2 is never sent.
    EXPECT_EQ(bus.writes().size(), 6u) << "nothing after the failed record";
    EXPECT_EQ(log->count(" Done[!n]"), 0);
}

TEST_F(FirmwareTest, BlankLinesAreNotSent) {
    ack_line(eof_words.size());
    ack_line(eof_words.size());
    // The whitespace-only line is skipped, and only the two end-of-file records are written.
    dev.write_lines({eof_line, "  \r\n", eof_line}, line_reg);
    EXPECT_EQ(bus.writes().size(), 2u);
}

TEST_F(FirmwareTest, UnknownSpeedOrBadFileLeavesTheDeviceUntouched) {
    // An unknown speed name is refused before anything is sent.
    EXPECT_THROW(dev.bt_program({data_line, eof_line}, "fast"), core::ValueError);
    // Each of these would have the device erase its program and receive
    // nothing, or only part of a program, in its place.
    const struct {
        std::vector<std::string> lines;
        const char* error;
    } files[] = {
        {{data_line, ":0000000100", eof_line}, "Invalid HEX file, line 2: checksum error"},
        {{}, "Invalid HEX file: no data record, nothing to program"},
        {{"\n", "  \r\n"}, "Invalid HEX file: no data record, nothing to program"},
        {{eof_line}, "Invalid HEX file: no data record, nothing to program"},
        {{data_line, data_line}, "Invalid HEX file: no end-of-file record, the file is incomplete"},
        {{data_line, eof_line, data_line}, "Invalid HEX file: no end-of-file record, the file is incomplete"},
    };
    for (const auto& f : files) {
        try {
            dev.bt_program(f.lines);
            ADD_FAILURE() << "accepted: " << f.error;
        } catch (const devices::HexFileError& e) {
            EXPECT_STREQ(e.what(), f.error);
        }
    }
    // Neither the speed check nor any of the files led to a write.
    EXPECT_TRUE(bus.writes().empty());
}

TEST_F(FirmwareTest, HighSpeedRunReturnsToTheInitialBaudRate) {
    std::vector<trov_modbus::Feedback> shown;
    bus.link->register_feedback_handler([&](const trov_modbus::Feedback& f) { shown.push_back(f); });
    script_entry();
    ack_coil(17, 0xFF00);
    // Coil 15 on switches the device to high speed, and the echo of 83 at the new rate confirms
    // the switch.
    ack_coil(15, 0xFF00);
    bus.line->reply(echo_reply(1, 0, 83));
    ack_line(data_words.size());
    ack_line(eof_words.size());
    // Coil 15 off switches back. The first echo at 19200 is lost and the second one answers.
    ack_coil(15, 0);
    bus.line->silence();  // first probe after the switch back: lost, not shown
    bus.line->reply(echo_reply(1, 0, 83));

    dev.bt_program({data_line, eof_line}, "high_speed");

    const auto& w = bus.writes();
    // Writes 0 to 3 are entry and erase at 19200, and write 4 is the switch, still at 19200.
    // Writes 5 to 8 run at 460800, including the switch back, and writes 9 and 10 are the probes
    // at 19200.
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[4].bytes, single_write(1, 5, 15, 0xFF00));
    EXPECT_EQ(w[4].baudrate, 19200);
    // An echo request and its normal reply are the same frame, so echo_reply also gives the
    // expected request.
    EXPECT_EQ(w[5].bytes, echo_reply(1, 0, 83));
    EXPECT_EQ(w[5].baudrate, 460800);
    EXPECT_EQ(w[6].baudrate, 460800) << "records at high speed";
    EXPECT_EQ(w[7].baudrate, 460800);
    EXPECT_EQ(w[8].bytes, single_write(1, 5, 15, 0));
    EXPECT_EQ(w[8].baudrate, 460800);
    EXPECT_EQ(w[9].baudrate, 19200);
    EXPECT_EQ(w[10].baudrate, 19200);
    EXPECT_EQ(bus.link->baudrate(), 19200);
    // The run makes two 0.1 s sleeps, as the normal run does, plus one of 2 s.
    EXPECT_EQ(sleeps, (std::vector<double>{0.1, 0.1, 2.0}));
    EXPECT_TRUE(log->has(logging::DEBUG, "The dummy query_data operation failed "));
    EXPECT_TRUE(log->has(logging::DEBUG, "Turn client to 460800bps"));
    EXPECT_TRUE(log->has(logging::DEBUG, "Turn client to 19200bps"));
    // The lost probe after the switch back is muted. No No_response event reaches the handler, and
    // it is the only one of the 11 writes with no sent frame there.
    for (const auto& f : shown) EXPECT_NE(f.event, std::optional<std::string>("No_response")) << "probe was muted";
    size_t sent_frames = 0;
    for (const auto& f : shown) sent_frames += f.sent.has_value();
    EXPECT_EQ(sent_frames, 10u) << "every exchange but the muted probe reached the handler";
}

TEST_F(FirmwareTest, WrongEchoAtHighSpeedIsAnError) {
    ack_coil(15, 0xFF00);
    // The echo answers 82 where 83 was sent.
    bus.line->reply(echo_reply(1, 0, 82));
    try {
        dev.turn_to_high_speed();
        FAIL() << "no error";
    } catch (const trov_modbus::ModbusError& e) {
        EXPECT_STREQ(e.what(), "Query data return unexpected value");
    }
    // The client stays at 460800; the failed switch does not restore 19200.
    EXPECT_EQ(bus.link->baudrate(), 460800) << "nothing is undone";
}

}  // namespace
