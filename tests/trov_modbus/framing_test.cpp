// The frame each request puts on the line, byte for byte, and the result it
// makes of a good reply.
#include "link_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One request case: the expected request and the scripted reply, both without CRC, and a call that
// renders its result as record text so results of every type compare as strings.
struct Case {
    const char* name;
    Bytes request;                             // without CRC
    Bytes reply;                               // without CRC
    std::function<std::string(Modbus&)> call;  // result in record text form
};

// The record text of an empty result, listed as "None" in the results table.
std::string none() { return to_record_text(std::monostate{}); }

// Worked values: the registers reply 00 0A 01 02 gives [10, 258]; 12345 is sent as 0x30 0x39; coil
// ON sends FF 00, OFF 00 00, KEY the given 0x1234; `query_data` sends 0x5354 and returns the
// echoed 0x1234 = 4660; 0x8001 reads as 32769.
TEST_F(LinkTest, EveryRequestFrameAndResult) {
    // clang-format off
    const std::vector<Case> cases = {
        {"read_registers", {1, 3, 0x01, 0x00, 0, 2}, {1, 3, 4, 0, 10, 1, 2},
         [](Modbus& m) { return to_record_text(m.read_registers(1, 0x100, 2)); }},
        {"read_register", {7, 3, 0, 5, 0, 1}, {7, 3, 2, 0xFF, 0xFF},
         [](Modbus& m) { return to_record_text(long{m.read_register(7, 5)}); }},
        {"coil ON", {1, 5, 0, 9, 0xFF, 0}, {1, 5, 0, 9, 0xFF, 0},
         [](Modbus& m) { m.write_single_coil(1, 9, "ON"); return none(); }},
        {"coil OFF", {1, 5, 0, 9, 0, 0}, {1, 5, 0, 9, 0, 0},
         [](Modbus& m) { m.write_single_coil(1, 9, "OFF"); return none(); }},
        {"coil KEY", {1, 5, 0, 2, 0x12, 0x34}, {1, 5, 0, 2, 0x12, 0x34},
         [](Modbus& m) { m.write_single_coil(1, 2, "KEY", 0x1234); return none(); }},
        {"write_register", {1, 6, 0, 1, 0x30, 0x39}, {1, 6, 0, 1, 0x30, 0x39},
         [](Modbus& m) { m.write_register(1, 1, 12345); return none(); }},
        {"write_registers", {1, 16, 0, 4, 0, 2, 4, 0, 1, 0xAB, 0xCD}, {1, 16, 0, 4, 0, 2},
         [](Modbus& m) { m.write_registers(1, 4, std::vector<std::uint16_t>{1, 0xABCD}); return none(); }},
        {"query_data", {1, 8, 0, 0, 0x53, 0x54}, {1, 8, 0, 0, 0x12, 0x34},
         [](Modbus& m) { return to_record_text(long{m.query_data(1, 0x5354)}); }},
        {"restart_communication", {1, 8, 0, 1, 0, 0}, {1, 8, 0, 1, 0, 0},
         [](Modbus& m) { m.restart_communication(1); return none(); }},
        {"return_diag_register", {1, 8, 0, 2, 0, 0}, {1, 8, 0, 2, 0x80, 1},
         [](Modbus& m) { return to_record_text(long{m.return_diag_register(1)}); }},
        {"force_listen_only", {1, 8, 0, 4, 0, 0}, {1, 8, 0, 4, 0, 0},
         [](Modbus& m) { m.force_listen_only(1); return none(); }},
        {"diag_read", {1, 8, 0, 14, 0, 0}, {1, 8, 0, 14, 0, 42},
         [](Modbus& m) { return to_record_text(long{m.diag_read(1, 14)}); }},
        {"clear_overrun", {1, 8, 0, 20, 0, 0}, {1, 8, 0, 20, 0, 0},
         [](Modbus& m) { m.clear_overrun(1); return none(); }},
        {"get_comm_event_counter", {1, 11}, {1, 11, 0xFF, 0xFF, 0, 3},
         [](Modbus& m) { return to_record_text(m.get_comm_event_counter(1)); }},
        {"get_comm_event_log", {1, 12}, {1, 12, 8, 0, 0, 0, 3, 0, 5, 0x20, 0x00},
         [](Modbus& m) { return to_record_text(m.get_comm_event_log(1)); }},
        {"report_server_id", {1, 17}, {1, 17, 4, 'A', 'B', 'C', 0xFF},
         [](Modbus& m) { return to_record_text(m.report_server_id(1)); }},
        {"read_device_id", {1, 43, 14, 2, 0}, {1, 43, 14, 2, 0x82, 0, 0, 3, 0, 1, 'X', 4, 2, 'Z', 'D', 0x80, 2, 1, 2},
         [](Modbus& m) { return to_record_text(m.read_device_id(1, 2, 0)); }},
        {"read_device_id other MEI", {1, 43, 14, 1, 0}, {1, 43, 13},
         [](Modbus& m) { return to_record_text(m.read_device_id(1)); }},
    };
    // Results are matched to the cases by index, so both lists must keep the same order; the size
    // assertion below catches a missing entry.
    const std::vector<std::string> results = {
        "[10, 258]", "65535", "None", "None", "None", "None", "None", "4660", "None", "32769", "None", "42", "None",
        "{'Status': 65535, 'Event count': 3}",
        "{'Status': 0, 'Event count': 3, 'Message count': 5, 'Events': [32, 0]}",
        "{'Server ID': 'ABC', 'Run indicator status': 'ON'}",
        "{'VendorName': 'X', 'ProductName': 'ZD', 128: [1, 2]}",
        "None",
    };
    // clang-format on
    ASSERT_EQ(cases.size(), results.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        records.clear();
        // A fresh CRC is appended to each reply so every case here is a well-formed frame.
        line.reply(with_crc(c.reply));
        EXPECT_EQ(c.call(link), results[i]);
        EXPECT_THAT(last_sent(), ElementsAreArray(with_crc(c.request)));
        // Only the 3-byte reply of another MEI type gives no event (and a "None" result); every
        // other case reports exactly one Frame_OK.
        const bool other_mei = c.reply.size() == 3;
        EXPECT_EQ(events(), other_mei ? std::vector<std::string>{} : std::vector<std::string>{"Frame_OK"});
    }
}

// The sent CRC 0x0A84 appears in decimal as 132, 10; the event is reported before the received
// bytes.
TEST_F(LinkTest, ReadOfOneRegisterIsTheKnownFrameAndItsFeedback) {
    line.reply(with_crc({1, 3, 2, 0, 7}));
    EXPECT_EQ(link.read_register(1, 0), 7);
    EXPECT_THAT(lines(), ElementsAre("Sent: [1, 3, 0, 0, 0, 1, 132, 10]", "Event: Frame_OK",
                                     "Received: " + to_record_text(with_crc({1, 3, 2, 0, 7}))));
}

// Address 0 is a broadcast: both writes go out, no time is spent waiting to read, and no event is
// recorded, so the scripted reply is never consumed.
TEST_F(LinkTest, BroadcastWriteIsSentAndNothingIsRead) {
    line.reply(with_crc({0, 6, 0, 1, 0, 2}));  // must stay unread
    link.write_register(0, 1, 2);
    link.write_single_coil(0, 3, "ON");
    ASSERT_EQ(line.writes().size(), 2u);
    EXPECT_EQ(line.read_wait_total(), 0.0);
    EXPECT_EQ(events(), std::vector<std::string>{});
}

// For force listen only, silence counts as success with no event, and the next read leaves at
// `silent_read()` without the extra time-out wait that follows an ordinary missing reply; a reply
// that does come must be an exact echo, so a wrong sub-function (1) or a bad CRC (the raw 8 bytes)
// is rejected.
TEST_F(LinkTest, ListenOnlyTakesSilenceForSuccessAndStillChecksAReply) {
    line.silence();
    EXPECT_NO_THROW(link.force_listen_only(1));
    EXPECT_EQ(events(), std::vector<std::string>{});
    line.reply(with_crc({1, 3, 2, 0, 1}));
    EXPECT_EQ(link.read_register(1, 0), 1);
    EXPECT_DOUBLE_EQ(line.writes()[1].time, silent_read()) << "no late answer to wait for";

    line.reply(with_crc({1, 8, 0, 4, 0, 0}));
    EXPECT_NO_THROW(link.force_listen_only(1));
    line.reply(with_crc({1, 8, 0, 1, 0, 0}));
    EXPECT_THROW(link.force_listen_only(1), InvalidResponseError);
    line.reply({1, 8, 0, 4, 0, 0, 0, 0});
    EXPECT_THROW(link.force_listen_only(1), InvalidResponseError);
}

// The first read waits its 1.0 s time-out plus line time; the next falls back to the 0.1 s
// default, and `read_wait_total` sums both waits.
TEST_F(LinkTest, TimeoutOptionHoldsForOneRequestOnly) {
    line.silence();
    EXPECT_THROW(link.read_register(1, 0, {.timeout = 1.0}), NoResponseError);
    EXPECT_DOUBLE_EQ(line.writes().back().timeout, 1.0);
    EXPECT_DOUBLE_EQ(line.read_wait_total(), silent_read(1.0));
    line.silence();
    EXPECT_THROW(link.read_register(1, 0), NoResponseError);
    EXPECT_DOUBLE_EQ(line.writes().back().timeout, 0.1);
    EXPECT_DOUBLE_EQ(line.read_wait_total(), silent_read(1.0) + silent_read());
}

// The two stray bytes sitting in the input are dropped before the request goes out, so the reply
// is decoded without them in front.
TEST_F(LinkTest, PendingInputIsDiscardedBeforeSending) {
    line.inject({0xDE, 0xAD});
    line.reply(with_crc({1, 3, 2, 0, 1}));
    EXPECT_EQ(link.read_register(1, 0), 1);
}

}  // namespace
}  // namespace trov_modbus::testing
