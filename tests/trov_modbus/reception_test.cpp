// Reception in both modes, the frame check, exception replies and the
// feedback that reports each outcome.
#include "link_fixture.h"

#include <gmock/gmock.h>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;

// Runs call and returns the message of the Error it throws, or "<no error>" if it returns
// normally. Any other exception passes through and fails the test.
template <typename Error>
std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

TEST_F(LinkTest, SilenceIsNoResponse) {
    line.silence();
    // With no answer, the error text is "Empty frame". The feedback gives three lines: the sent
    // request, a No_response event and a received field printed as None.
    EXPECT_EQ(message_of<NoResponseError>([&] { link.read_register(1, 0); }), "Empty frame");
    EXPECT_THAT(lines(), ElementsAre("Sent: [1, 3, 0, 0, 0, 1, 132, 10]", "Event: No_response", "Received: None"));
    ASSERT_EQ(records.size(), 2u);
    // records[1] carries an empty received value instead of none at all; that empty value is what
    // prints as None.
    EXPECT_TRUE(records[1].received.has_value());  // present, empty
}

TEST_F(LinkTest, TheTimeOutCountsTheDevicesSilenceNotTheRequestsTimeOnTheLine) {
    // A 64-register write spends 78 ms on the line at 19200 baud before the
    // device can begin to answer. Under RTS control the link waits for the
    // line to drain before it reads: the request's time counts once.
    const std::vector<std::uint16_t> values(64, 7);
    // 7 header bytes, 128 data bytes and 2 CRC bytes make 137 bytes, the 78 ms of the comment
    // above.
    const double request_on_line = on_the_line(7 + 2 * values.size() + 2);
    struct Case {
        Rs485Mode mode;
        double silence;  // from the request's last byte to the answer
        bool taken;
    };
    // In both modes, 0.07 s of silence must be taken and 0.11 s refused. The request's own time on
    // the line must neither count against the device nor be handed to it as extra time.
    for (const Case& c : std::vector<Case>{{Rs485Mode::adapter, 0.07, true},
                                           {Rs485Mode::adapter, 0.11, false},
                                           {Rs485Mode::rts, 0.07, true},
                                           {Rs485Mode::rts, 0.11, false}}) {
        SCOPED_TRACE(rs485_mode_name(c.mode) + " " + std::to_string(c.silence));
        // Direction control is applied on opening, so each case closes and reopens the link.
        link.close();
        link.set_rs485({c.mode, 0, 0});
        link.open("scripted");
        // The echo of a 64-register write from address 0 is scheduled after the request's time on
        // the line plus the case's silence.
        line.reply({{request_on_line + c.silence, with_crc({1, 16, 0, 0, 0, 64})}});
        if (c.taken) EXPECT_NO_THROW(link.write_registers(1, 0, values));
        else EXPECT_THROW(link.write_registers(1, 0, values), NoResponseError);
        line.wait(1.0);  // past any late answer
    }
}

TEST_F(LinkTest, ALongReplyIsGivenItsOwnTimeOnTheLine) {
    // 125 registers take 146 ms to arrive at 19200 baud, more than the time-out.
    Bytes head{1, 3, 250};
    // 125 register pairs give a byte count of 250, so the frame is 253 bytes before with_crc adds
    // two more.
    for (std::uint8_t i = 0; i < 125; ++i) head.insert(head.end(), {0, i});
    const Bytes reply = with_crc(head);
    // Only the first 5 bytes arrive within the time-out. The rest lands after the whole frame's
    // time on the line, so the reply is taken only if reception allows for the length its head
    // announces.
    line.reply({{0.05, {reply.begin(), reply.begin() + 5}},
                {0.05 + on_the_line(reply.size()), {reply.begin() + 5, reply.end()}}});
    const std::vector<std::uint16_t> got = link.read_registers(1, 0, 125);
    ASSERT_EQ(got.size(), 125u);
    EXPECT_EQ(got.back(), 124);
    EXPECT_EQ(events(), std::vector<std::string>{"Frame_OK"});
}

TEST_F(LinkTest, ShortFirstReadIsALengthError) {
    // Both modes must treat three bytes followed by silence as too short. The feedback shows the
    // event and exactly the bytes that came.
    for (const std::string mode : {"fast", "legacy"}) {
        records.clear();
        line.reply({1, 3, 2});
        EXPECT_EQ(message_of<InvalidResponseError>([&] { link.read_register(1, 0, {.mode = mode}); }),
                  "Frame lenght error");
        EXPECT_THAT(lines(), ElementsAre(::testing::_, "Event: Frame_lenght_error", "Received: [1, 3, 2]"));
    }
}

TEST_F(LinkTest, FastModeReadsByLengthAndReportsStrayBytes) {
    // Fast mode reads exactly the 9 bytes that a byte count of 4 announces. Registers are
    // big-endian, so the data bytes 1, 2 give 258.
    const Bytes reply = with_crc({1, 3, 4, 0, 10, 1, 2});
    // The two stray bytes arrive 0.5 ms after the frame, inside the closing silence.
    line.reply({{0, reply}, {0.0005, {0xAA, 0xBB}}});
    EXPECT_THAT(link.read_registers(1, 0x100, 2), ElementsAre(10, 258));
    // The stray bytes get their own record, reported before the frame's Frame_OK.
    EXPECT_EQ(events(), (std::vector<std::string>{"Extra data received before T3.5 timeout", "Frame_OK"}));
    EXPECT_THAT(*records[1].received, ElementsAre(0xAA, 0xBB));
    // one closing silence after the stray bytes: t35 twice in all
    EXPECT_NEAR(line.now(), 2 * link.t35(), 1e-9);
}

TEST_F(LinkTest, FastModeFinishesAfterOneClosingSilence) {
    line.reply(with_crc({1, 3, 2, 0, 7}));
    // With nothing after the frame, exactly one t35 of scripted time passes.
    link.read_register(1, 0);
    EXPECT_NEAR(line.now(), link.t35(), 1e-9);
}

TEST_F(LinkTest, FastModeFallsBackToLegacyForUnknownFunctionCodes) {
    // function code 20 gives no length: legacy reception takes the rest by silence
    line.reply({{0, {1, 20, 0, 0, 0}}, {0.0005, {0, 0}}});
    EXPECT_EQ(message_of<InvalidResponseError>([&] { link.read_register(1, 0); }), "CRC error");
    EXPECT_EQ(events(), (std::vector<std::string>{"Received frame can't be decoded in fast mode, turn to legacy mode",
                                                  "CRC_error"}));
    // The record for the switch to legacy mode carries an event only. The legacy record carries
    // all 7 bytes that came.
    EXPECT_FALSE(records[1].received.has_value());
    EXPECT_EQ(records[2].received->size(), 7u);
}

TEST_F(LinkTest, LegacyModeCollectsUntilSilenceAndDropsATrailing0xFF) {
    // The 9-byte frame plus a trailing 0xFF is sent in two parts. The 0.8 ms gap between them must
    // not end the frame.
    Bytes frame = with_crc({1, 3, 4, 0, 10, 1, 2});
    Bytes with_ff = frame;
    with_ff.push_back(0xFF);
    line.reply({{0, {with_ff.begin(), with_ff.begin() + 5}}, {0.0008, {with_ff.begin() + 5, with_ff.end()}}});
    EXPECT_THAT(link.read_registers(1, 0x100, 2, {.mode = "legacy"}), ElementsAre(10, 258));
    EXPECT_EQ(events(), (std::vector<std::string>{"Extra 0xFF byte error", "Frame_OK"}));
    // The first record holds the bytes as they came, 0xFF included. The second holds the bare
    // frame that passed once the byte was dropped.
    EXPECT_EQ(*records[1].received, with_ff);
    EXPECT_EQ(*records[2].received, frame);
}

TEST_F(LinkTest, LegacyModeKeepsA0xFFThatEndsAValidFrame) {
    // a frame whose CRC ends in 0xFF is left whole
    Bytes frame;
    // Tries register values until with_crc yields a last CRC byte of 0xFF. The assert confirms one
    // was found before the test goes on.
    for (int v = 0; v < 65536; ++v) {
        frame = with_crc({1, 3, 2, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        if (frame.back() == 0xFF) break;
    }
    ASSERT_EQ(frame.back(), 0xFF);
    line.reply(frame);
    link.read_register(1, 0, {.mode = "legacy"});
    // Only Frame_OK is reported, so the frame's own last 0xFF raised no extra-byte event.
    EXPECT_EQ(events(), std::vector<std::string>{"Frame_OK"});
}

TEST_F(LinkTest, LegacyModeReportsBytesAfterTheFrameAsExtraData) {
    // A write_register reply echoes the request: slave 1, function 6, register 1, value 2.
    const Bytes frame = with_crc({1, 6, 0, 1, 0, 2});
    // after the t15 silence that ends the frame, before t35 has passed
    line.reply({{0, frame}, {2.5e-3, {0x11}}});
    link.write_register(1, 1, 2, {.mode = "legacy"});
    EXPECT_EQ(events(), (std::vector<std::string>{"Extra data received before T3.5 timeout", "Frame_OK"}));
}

TEST_F(LinkTest, ABabblingDeviceDoesNotHoldTheLinkForever) {
    // one byte every 0.5 ms for two seconds: never a t1.5 silence
    std::vector<ScriptedPort::Chunk> stream;
    // 4000 chunks of one byte each, 0.5 ms apart.
    for (int i = 0; i < 4000; ++i) stream.push_back({i * 0.0005, {static_cast<std::uint8_t>(i)}});
    for (const std::string mode : {"fast", "legacy"}) {
        records.clear();
        // Each mode gets a fresh copy of the stream, so the second run sees all of it.
        line.reply(std::vector<ScriptedPort::Chunk>(stream));
        // Both modes must end with a CRC error instead of waiting out the stream. The second
        // argument is 21 in fast mode and 20 in legacy mode.
        EXPECT_EQ(message_of<InvalidResponseError>([&] { link.query_data(1, 20 + (mode == "fast")); }), "CRC error")
            << mode;
        std::size_t extra = 0;
        for (const Feedback& f : records)
            if (f.event == std::optional<std::string>("Extra data received before T3.5 timeout"))
                extra += f.received->size();
        // Of the 4000 bytes sent, at most 256 may end up in the final frame and at most 1024 may
        // be reported as extra data.
        EXPECT_LE(records.back().received->size(), 256u) << mode;
        EXPECT_LE(extra, 1024u) << mode;
    }
}

TEST_F(LinkTest, FrameCheckFailures) {
    struct Case {
        Bytes reply;
        const char* event;
        const char* message;
    };
    Bytes bad_crc = with_crc({1, 3, 2, 0, 7});
    // Flipping the lowest bit of the last CRC byte breaks only the check.
    bad_crc.back() ^= 1;
    // The cases after the CRC one are: a wrong device address, a wrong function code, a byte count
    // of 4 with only two data bytes (two bytes short), and a well-formed 4-byte reply where one
    // 2-byte register was asked for.
    for (const Case& c : {
             Case{bad_crc, "CRC_error", "CRC error"},
             Case{with_crc({2, 3, 2, 0, 7}), "Unexpected_content",
                  "Modbus device address does not matchExpected: 1, Received: 2"},
             Case{with_crc({1, 4, 2, 0, 7}), "Unexpected_content",
                  "Returned instruction does not matchExpected: 3, Received: 4"},
             Case{with_crc({1, 3, 4, 0, 7}), "Frame_lenght_error", "Frame lenght error"},
             Case{with_crc({1, 3, 4, 0, 7, 0, 8}), "Unexpected_content", "Returned data lenght error"},
         }) {
        records.clear();
        line.reply(c.reply);
        EXPECT_EQ(message_of<InvalidResponseError>([&] { link.read_register(1, 0); }), c.message);
        EXPECT_EQ(events().back(), c.event);
        // Each failing reply is still reported in full in the last record.
        EXPECT_EQ(*records.back().received, c.reply);
    }
}

TEST_F(LinkTest, ExceptionReplies) {
    struct Case {
        std::uint8_t code;
        bool illegal_request;
        const char* message;
    };
    // Codes 1 to 3 must raise IllegalRequestError. Other codes raise the plain SlaveExceptionError
    // with the code in its text. Codes with no known meaning, here 0 and 9, read "Illegal
    // exception code".
    for (const Case& c :
         {Case{1, true, "Illegal function"}, Case{2, true, "Illegal address"}, Case{3, true, "Illegal data value"},
          Case{4, false, "Receive Modbus Exception code 4: Device failure"},
          Case{5, false, "Receive Modbus Exception code 5: Acknoledge"},
          Case{9, false, "Receive Modbus Exception code 9: Illegal exception code"},
          Case{11, false, "Receive Modbus Exception code 11: Gateway target device failed to respond"},
          Case{0, false, "Receive Modbus Exception code 0: Illegal exception code"}}) {
        records.clear();
        // 0x86 is function 6 with the exception bit set, the form of an exception reply to
        // write_register. The third byte is the exception code.
        line.reply(with_crc({1, 0x86, c.code}));
        try {
            link.write_register(1, 0, 1);
            ADD_FAILURE() << "no error";
        } catch (const SlaveExceptionError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(dynamic_cast<const IllegalRequestError*>(&e) != nullptr, c.illegal_request) << e.what();
        }
        EXPECT_EQ(events(), std::vector<std::string>{"Modbus Exception"});
    }
}

TEST_F(LinkTest, LinkStaysUsableAfterAFailure) {
    // The first reply is followed by three stray bytes 50 ms later. The second reply is queued for
    // the next request.
    line.reply({{0, with_crc({1, 3, 2, 0, 7})}, {0.05, {9, 9, 9}}});
    line.reply(with_crc({1, 3, 2, 0, 8}));
    // Legacy mode ends the frame at the first silence, before the stray bytes arrive.
    EXPECT_EQ(link.read_register(1, 0, {.mode = "legacy"}), 7);
    line.wait(0.1);                          // the late bytes come in between requests
    EXPECT_EQ(link.read_register(1, 0), 8);  // and are discarded before the next frame
}

TEST_F(LinkTest, ErrorClassesShareTheIoErrorBase) {
    line.silence();
    try {
        // The error is caught through its core::IoError base, yet class_name still reports the
        // most derived class.
        link.read_register(1, 0);
    } catch (const core::IoError& e) {
        EXPECT_STREQ(e.class_name(), "NoResponseError");
        // NoResponseError also derives from MasterReportedError and ModbusError.
        EXPECT_NE(dynamic_cast<const MasterReportedError*>(&e), nullptr);
        EXPECT_NE(dynamic_cast<const ModbusError*>(&e), nullptr);
    }
    EXPECT_STREQ(SerialPortError("x").class_name(), "SerialPortError");
}

}  // namespace
}  // namespace trov_modbus::testing
