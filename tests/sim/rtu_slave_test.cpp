// The RTU slave's protocol duties: frame checks, addressing, broadcast,
// standard exception replies and the standard diagnostics.
#include <gtest/gtest.h>

#include <random>

#include "sim/rtu_framing.h"
#include "slave_bench.h"

using sim_test::SlaveBench;
namespace ex = sim::exception_code;

// The expected reply is built from literal bytes and gets its CRC from the same helper the bench
// uses, so the comparison checks the CRC too; 0x04C8 is 1224, the SW_ID value the model test also
// expects.
TEST(RtuSlave, ReadsAnswerWithTheExactFrame) {
    SlaveBench bench;
    // Read SW_ID (263): 01 03 01 07 00 01 -> 01 03 02 04 C8 + CRC
    auto reply = bench.exchange({0x01, 0x03, 0x01, 0x07, 0x00, 0x01});
    ASSERT_TRUE(reply);
    sim::Bytes expected{0x01, 0x03, 0x02, 0x04, 0xC8};
    trov_modbus::append_crc16(expected);
    EXPECT_EQ(*reply, expected);
}

// Four frames get no reply: one for address 2, one with a zeroed CRC, a two-byte fragment, and one
// with a parity error. The counters show how each was classed. The foreign frame is a bus message.
// The CRC and parity cases are communication errors. The fragment falls in neither count. None of
// them reaches server_message.
TEST(RtuSlave, IgnoresOtherAddressesBadCrcAndNoiseButCountsThem) {
    SlaveBench bench;
    EXPECT_FALSE(bench.ask({3, 1, 7, 0, 1}, 2));
    sim::Bytes corrupted{0x01, 0x03, 0x01, 0x07, 0x00, 0x01, 0x00, 0x00};
    // The second element of the request is the line error, as the parity case below shows;
    // std::nullopt means the bytes arrived cleanly.
    EXPECT_FALSE(bench.slave.handle({corrupted, std::nullopt, {}}).frame);
    EXPECT_FALSE(bench.slave.handle({{0x01, 0x03}, std::nullopt, {}}).frame);
    EXPECT_FALSE(
        bench.slave.handle({{0x01, 0x03, 0x01, 0x07, 0x00, 0x01, 0x00, 0x00}, sim::LineError::parity, {}}).frame);
    const auto& c = bench.slave.diagnostics().counters;
    EXPECT_EQ(c.bus_message, 1);    // the frame for address 2
    EXPECT_EQ(c.bus_com_error, 2);  // bad CRC, wrong parity
    EXPECT_EQ(c.server_message, 0);
    // The device flags what it saw on the line.
    auto com = bench.value("COM_ERRORS");
    // COM_ERRORS keeps one flag per kind of line fault, so both kinds seen above must be set
    // together.
    EXPECT_TRUE(com & bench.map.flag_mask("COM_ERRORS", "Modbus CRC error"));
    EXPECT_TRUE(com & bench.map.flag_mask("COM_ERRORS", "RS485 Parity error"));
    EXPECT_TRUE(bench.status("Com error"));
}

// Address 0 is broadcast. The write is carried out but gets no reply, and the read gets none
// either. Each of the two counts once in server_no_response.
TEST(RtuSlave, BroadcastWritesAreObeyedWithoutReply) {
    SlaveBench bench;
    auto ftime = static_cast<std::uint16_t>(bench.map.address("FTIME[0]"));
    // Brace initialisation of a byte vector gives a single byte 6, the function code, not six zero
    // bytes.
    sim::Bytes pdu{6};
    SlaveBench::append(pdu, ftime);
    SlaveBench::append(pdu, 1234);
    EXPECT_FALSE(bench.ask(pdu, 0));
    EXPECT_EQ(bench.word(ftime), 1234);
    EXPECT_FALSE(bench.ask({3, 1, 7, 0, 1}, 0));  // a broadcast read is not answered
    EXPECT_EQ(bench.slave.diagnostics().counters.server_no_response, 2);
}

// Each refused PDU must still get an exception reply with the listed code. The final check needs
// server_exception to equal the number of cases, 15, so each refusal counts exactly once.
TEST(RtuSlave, RefusesWithTheStandardExceptionCodes) {
    SlaveBench bench;
    struct Case {
        sim::Bytes pdu;
        std::uint8_t code;
    };
    // clang-format off
    const Case cases[] = {
        {{3, 1, 0, 0, 126}, ex::illegal_value},          // more than 125 registers
        {{3, 1, 0, 0, 0}, ex::illegal_value},            // none
        {{3, 0, 200, 0, 1}, ex::illegal_address},        // nothing at 200
        {{3, 1, 0x31, 0, 2}, ex::illegal_address},       // runs past the supervision registers
        {{6, 1, 7, 0, 1}, ex::illegal_address},          // supervision is read-only
        {{6, 0, 4, 0, 1}, ex::illegal_address},          // no setting at 4
        {{7}, ex::illegal_function},                      // not implemented
        {{1, 0, 0, 0, 1}, ex::illegal_function},
        {{5, 0, 99, 0xFF, 0}, ex::illegal_address},      // no such coil
        {{5, 0, 1, 0x12, 0x34}, ex::illegal_value},      // a coil is ON or OFF
        {{8, 0, 19, 0, 0}, ex::illegal_function},         // unknown sub-function
        {{16, 0, 20, 0, 2, 3, 0, 1, 0, 2}, ex::illegal_value},  // byte count does not match
        {{43, 13, 1, 0}, ex::illegal_function},           // other MEI type
        {{43, 14, 5, 0}, ex::illegal_value},              // unknown read device id code
        {{43, 14, 4, 0x50}, ex::illegal_address},         // no such object
    };
    // clang-format on
    for (const auto& c : cases) {
        // Every case goes to address 1 and must be answered, because an exception reply is still a
        // reply.
        auto r = bench.ask(c.pdu);
        ASSERT_TRUE(r) << int(c.pdu[0]);
        // The failure message gives the function code and the third PDU byte, which is the low
        // address byte in most cases.
        EXPECT_EQ(r->exception, c.code) << "function " << int(c.pdu[0]) << " byte 2 "
                                        << int(c.pdu.size() > 2 ? c.pdu[2] : 0);
    }
    EXPECT_EQ(bench.slave.diagnostics().counters.server_exception, std::size(cases));
}

// Before any counter is queried, two reads go to address 1, the second ending in an exception, and
// one read goes to address 9 and is ignored.
TEST(RtuSlave, DiagnosticsCountWhatTheStandardSays) {
    SlaveBench bench;
    bench.read(256, 5);
    bench.read(200, 1);  // exception
    EXPECT_FALSE(bench.ask({3, 1, 7, 0, 1}, 9));
    // A function 8 request carries the sub-function and a zero data word. The counter is in reply
    // bytes 3 and 4, after the function code and the echoed sub-function. No reply or an exception
    // yields -1.
    auto counter = [&](std::uint16_t sub) {
        sim::Bytes pdu{8};
        SlaveBench::append(pdu, sub);
        SlaveBench::append(pdu, 0);
        auto r = bench.ask(pdu);
        return r && !r->exception ? r->pdu[3] << 8 | r->pdu[4] : -1;
    };
    // Four bus messages: the two reads, the frame for address 9, and this query. Sub-function 14
    // then sees 5 server messages: two reads plus the queries for 11, 13 and 14.
    EXPECT_EQ(counter(11), 4);  // bus messages, this one included
    EXPECT_EQ(counter(13), 1);  // exceptions
    EXPECT_EQ(counter(14), 5);  // server messages, the other address not counted
    EXPECT_EQ(counter(12), 0);
    // Sub-function 10 resets the counters. The next sub-function 11 query is then the only bus
    // message, so it reads 1.
    EXPECT_EQ(counter(10), 0);  // clear: echoes 0
    EXPECT_EQ(counter(11), 1);

    // Echo: whatever data word was sent comes back.
    auto echo = bench.ask({8, 0, 0, 0x53, 0x54});
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->pdu, (sim::Bytes{8, 0, 0, 0x53, 0x54}));
}

// Sub-function 4 silences the slave, even for valid reads. The restart in sub-function 1 ends
// listen-only mode but is not answered itself, because it arrived while silent. The read after it
// is answered.
TEST(RtuSlave, ListenOnlyModeLastsUntilCommunicationRestarts) {
    SlaveBench bench;
    EXPECT_FALSE(bench.ask({8, 0, 4, 0, 0}));  // force listen only: no reply
    EXPECT_FALSE(bench.ask({3, 1, 7, 0, 1}));
    EXPECT_FALSE(bench.ask({8, 0, 1, 0, 0}));  // restart: no reply from listen-only
    EXPECT_TRUE(bench.ask({3, 1, 7, 0, 1}));
}

TEST(RtuSlave, CommEventCounterAndLogFollowTheExchanges) {
    SlaveBench bench;
    bench.read(256, 1);
    bench.read(200, 1);  // exception: not a completed message
    auto counter = bench.ask({11});
    ASSERT_TRUE(counter);
    // The reply holds a status word of 0 and an event count of 1, because the read that ended in
    // an exception does not count as a completed message.
    EXPECT_EQ(counter->pdu, (sim::Bytes{11, 0, 0, 0, 1}));
    // The function 12 reply holds a byte count, then status, event count and message count as two
    // bytes each, so events start at byte 8.
    auto log = bench.ask({12});
    ASSERT_TRUE(log);
    const auto& p = log->pdu;
    ASSERT_GE(p.size(), 9u);
    EXPECT_EQ(p[1], p.size() - 2);  // byte count
    // Most recent first: receive (fc 12), send (fc 11), receive (fc 11), send exception 2, ...
    EXPECT_EQ(p[8], 0x80);
    EXPECT_EQ(p[9], 0x40);
    EXPECT_EQ(p[10], 0x80);
    EXPECT_EQ(p[11], 0x41);
}

TEST(RtuSlave, IdentifiesItselfByCodeAndObject) {
    SlaveBench bench;
    // The parser walks a function 43/14 reply: byte 2 echoes the read code, byte 4 is
    // more-follows, and byte 6 is the object count. The objects start at byte 7, each as an id, a
    // length and text. The walk must end exactly at the reply's end.
    auto objects_of = [&](std::uint8_t code, std::uint8_t object) {
        std::vector<std::pair<int, std::string>> found;
        auto r = bench.ask({43, 14, code, object});
        if (!r || r->exception) return found;
        const auto& p = r->pdu;
        EXPECT_EQ(p[2], code);
        EXPECT_EQ(p[4], 0x00);  // no more follows
        std::size_t at = 7;
        for (int n = 0; n < p[6]; ++n) {
            found.emplace_back(p[at], std::string(p.begin() + at + 2, p.begin() + at + 2 + p[at + 1]));
            at += 2 + p[at + 1];
        }
        EXPECT_EQ(at, p.size());
        return found;
    };
    // Code 1, the basic category, gives objects 0 to 2. The text of object 1 is not fixed by the
    // test.
    auto basic = objects_of(1, 0);
    ASSERT_EQ(basic.size(), 3u);
    EXPECT_EQ(basic[0], (std::pair<int, std::string>{0, "TROVIK"}));
    EXPECT_EQ(basic[1].first, 1);
    EXPECT_EQ(basic[2], (std::pair<int, std::string>{2, "2.00"}));
    // Code 2 returns more objects than basic, ending with object 6.
    auto regular = objects_of(2, 0);
    EXPECT_GT(regular.size(), 3u);
    EXPECT_EQ(regular.back().first, 6);
    // Code 4 asks for the one object named in the request.
    auto one = objects_of(4, 4);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].first, 4);

    // The function 17 reply is a byte count followed by data whose last byte is the run indicator.
    auto server = bench.ask({17});
    ASSERT_TRUE(server);
    EXPECT_EQ(server->pdu[1], server->pdu.size() - 2);
    EXPECT_EQ(server->pdu.back(), 0xFF);  // running
}

// request_length predicts the whole frame length, CRC included, from the header. Functions 3, 5
// and 8 give 6 + 2 = 8. Functions 11 and 17 give 2 + 2 = 4. Function 16 adds its byte count: 7 + 4
// + 2 = 13. A header too short to hold the byte count, or an unknown function, gives nullopt.
TEST(RtuFraming, RequestLengthComesFromTheFunctionCode) {
    // clang-format off
    const std::pair<sim::Bytes, std::optional<std::size_t>> cases[] = {
        {{1, 3}, 8}, {{1, 5}, 8}, {{1, 8}, 8}, {{1, 11}, 4}, {{1, 17}, 4}, {{1, 43}, 7},
        {{1, 16, 0, 0, 0, 2, 4}, 13}, {{1, 16, 0, 0}, std::nullopt}, {{1, 99}, std::nullopt}, {{1}, std::nullopt},
    };
    // clang-format on
    for (const auto& [head, length] : cases) EXPECT_EQ(sim::request_length(head), length) << int(head.back());
}

// The function 8 frame predicts 8 bytes but 11 arrive, so the assembler cannot close it by length
// and waits for a 2000 µs gap. At 500 µs it is not yet silent; at exactly 2000 µs it is, and take
// returns all 11 bytes. An exact frame fed in two chunks completes when its predicted length is
// reached, without waiting for silence.
TEST(RtuFraming, AFrameWithBytesBeyondItsLengthWaitsForTheSilence) {
    sim::FrameAssembler assembler;
    sim::Bytes frame{1, 8, 0, 0, 0x53, 0x54, 0x55};  // one byte more than function 8 takes
    trov_modbus::append_crc16(frame);
    auto t0 = std::chrono::steady_clock::now();
    assembler.add(frame, std::nullopt, t0);
    EXPECT_FALSE(assembler.complete());
    EXPECT_FALSE(assembler.silent_since(t0 + std::chrono::microseconds(500), std::chrono::microseconds(2000)));
    EXPECT_TRUE(assembler.silent_since(t0 + std::chrono::microseconds(2000), std::chrono::microseconds(2000)));
    EXPECT_EQ(assembler.take().bytes, frame);
    sim::Bytes exact{1, 3, 1, 7, 0, 1};
    trov_modbus::append_crc16(exact);
    assembler.add(sim::Bytes(exact.begin(), exact.begin() + 3), std::nullopt, t0);
    EXPECT_FALSE(assembler.complete());
    assembler.add(sim::Bytes(exact.begin() + 3, exact.end()), std::nullopt, t0);
    EXPECT_TRUE(assembler.complete());
}

// 20000 CRC-valid frames are sent, with addresses 0 to 2, implemented and unimplemented function
// codes, and 0 to 11 payload bytes. The fixed seed makes the run repeatable. Any reply must carry
// a valid CRC and the request's address.
TEST(RtuSlave, SurvivesArbitraryFramesWithValidCrc) {
    SlaveBench bench;
    std::mt19937 random(2024);
    const std::uint8_t functions[] = {3, 5, 6, 8, 11, 12, 16, 17, 43, 1, 0x80, 0xFF};
    for (int i = 0; i < 20000; ++i) {
        sim::Bytes frame{static_cast<std::uint8_t>(random() % 3), functions[random() % std::size(functions)]};
        auto length = random() % 12;
        for (std::size_t n = 0; n < length; ++n)
            frame.push_back(static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random()));
        trov_modbus::append_crc16(frame);
        auto answer = bench.slave.handle({frame, std::nullopt, {}});
        if (answer.frame) {
            ASSERT_TRUE(trov_modbus::crc16_valid(*answer.frame));
            ASSERT_EQ((*answer.frame)[0], frame[0]);
        }
        // Deferred actions run as they do in exchange, so restarts and mode changes are exercised
        // between frames as well.
        if (answer.outcome.after) answer.outcome.after();
    }
}
