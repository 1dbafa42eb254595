// Reply decoders: content checks, and replies too short for what a decoder
// reads (they come from outside and must never be read past their end).
#include "link_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;

// One rejection case: the reply without CRC (the loop appends a valid one so only decoder checks
// can fail), the last feedback event expected, the exact exception text, and the request that
// reads it.
struct Case {
    const char* name;
    Bytes reply;  // without CRC
    const char* event;
    const char* message;
    std::function<void(Modbus&, const RequestOptions&)> call;
};

// Each helper issues one request type with the case's options, so the table can pick which decoder
// sees the reply.
void read2(Modbus& m, const RequestOptions& o) { m.read_registers(1, 0x100, 2, o); }
void write6(Modbus& m, const RequestOptions& o) { m.write_register(1, 1, 2, o); }
void query(Modbus& m, const RequestOptions& o) { m.query_data(1, 83, o); }
void counter(Modbus& m, const RequestOptions& o) { m.get_comm_event_counter(1, o); }
void log12(Modbus& m, const RequestOptions& o) { m.get_comm_event_log(1, o); }
void server(Modbus& m, const RequestOptions& o) { m.report_server_id(1, o); }
void ident(Modbus& m, const RequestOptions& o) { m.read_device_id(1, 2, 0, o); }

// Examples: reading 2 registers needs a byte count of 4 but the reply says 2; the comm event log
// header alone takes 6 bytes (status, event count, message count), so byte counts 2 and 8 with
// fewer bytes behind them are too short; a device id object claiming 200 bytes runs past the
// frame's end.
TEST_F(LinkTest, DecoderRejections) {
    // clang-format off
    const std::vector<Case> cases = {
        {"byte count against quantity", {1, 3, 2, 0, 10}, "Unexpected_content", "Returned data lenght error", read2},
        {"write echo differs", {1, 6, 0, 1, 0, 3}, "Unexpected_content", "Returned content does not match", write6},
        {"write reply too long", {1, 6, 0, 1, 0, 2, 0}, "Frame_lenght_error", "('Frame lenght error :', 9)", write6},
        {"query sub-function", {1, 8, 0, 1, 0, 83}, "Unexpected_content", "Returned sub-function error", query},
        {"server run status", {1, 17, 4, 'A', 'B', 'C', 0x01}, "Unexpected_content",
         "Unexpected value for run indicator status field", server},
        {"ident idcode", {1, 43, 14, 1, 0x82, 0, 0, 0}, "Unexpected_content", "Returned idcode error", ident},
        {"ident conformity", {1, 43, 14, 2, 0x04, 0, 0, 0}, "Unexpected_content",
         "Conformity level byte value is invalid", ident},
        {"ident more follows", {1, 43, 14, 2, 0x82, 0x01, 0, 0}, "Unexpected_content",
         "More follow byte value is invalid", ident},
        {"ident next object", {1, 43, 14, 2, 0x82, 0, 3, 0}, "Unexpected_content", "Next object id error", ident},
        // too short for their decoders
        {"counter short", {1, 11, 0, 0}, "Frame_lenght_error", "Frame lenght error", counter},
        {"log short", {1, 12, 8, 0, 0, 0}, "Frame_lenght_error", "Frame lenght error", log12},
        {"log count below header", {1, 12, 2, 0, 0}, "Frame_lenght_error", "Frame lenght error", log12},
        {"server id short", {1, 17, 9, 'A'}, "Frame_lenght_error", "Frame lenght error", server},
        {"server id count 0", {1, 17, 0}, "Frame_lenght_error", "Frame lenght error", server},
        {"ident header short", {1, 43, 14, 2, 0x82}, "Frame_lenght_error", "Frame lenght error", ident},
        {"ident object past end", {1, 43, 14, 2, 0x82, 0, 0, 1, 0, 200, 'X'}, "Frame_lenght_error",
         "Frame lenght error", ident},
        {"ident more objects than sent", {1, 43, 14, 2, 0x82, 0, 0, 3, 0, 1, 'X'}, "Frame_lenght_error",
         "Frame lenght error", ident},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so `events().back()` is this reply's event, not an earlier one.
        records.clear();
        line.reply(with_crc(c.reply));
        try {
            // legacy reception takes exactly these bytes, whatever their fields say
            c.call(link, {.mode = "legacy"});
            ADD_FAILURE() << "no error";
        } catch (const InvalidResponseError& e) {
            // Messages are compared character for character, so any change to their wording breaks
            // these cases.
            EXPECT_STREQ(e.what(), c.message);
        }
        // Every rejection in the table is also reported through feedback, unlike the case in the
        // next test.
        ASSERT_FALSE(events().empty());
        EXPECT_EQ(events().back(), c.event);
    }
}

// A more-follows byte of 0xFF is refused by exception alone, with no feedback event, while 0x01 in
// the table does produce one.
TEST_F(LinkTest, MoreFollowsIsRefusedWithoutAnEvent) {
    line.reply(with_crc({1, 43, 14, 2, 0x82, 0xFF, 0, 0}));
    EXPECT_THROW(link.read_device_id(1, 2, 0), InvalidResponseError);
    EXPECT_TRUE(events().empty());
}

// The request sends 83 and the device echoes 84; the decoder returns the echoed value without
// comparing it.
TEST_F(LinkTest, QueryDataReturnsTheEchoWhateverItIs) {
    line.reply(with_crc({1, 8, 0, 0, 0, 84}));
    EXPECT_EQ(link.query_data(1, 83), 84);
}

// Run status byte 0x00 reads as "OFF"; the server id bytes are taken as Latin-1, so 0xE9 comes out
// as the UTF-8 pair C3 A9.
TEST_F(LinkTest, ServerIdRunStatusOffAndLatin1Text) {
    line.reply(with_crc({1, 17, 3, 'Z', 0xE9, 0x00}));
    const ServerId id = link.report_server_id(1);
    EXPECT_EQ(id.server_id, "Z\xC3\xA9");
    EXPECT_EQ(id.run_indicator_status, "OFF");
}

// Three objects arrive: id 1 "a", id 0 "v", id 1 "bc"; the second id 1 overwrites the first while
// keeping its earlier position, so ProductCode still comes before VendorName.
TEST_F(LinkTest, LaterIdentificationObjectReplacesEarlierInPlace) {
    line.reply(with_crc({1, 43, 14, 4, 0x81, 0, 0, 3, 1, 1, 'a', 0, 1, 'v', 1, 2, 'b', 'c'}));
    const auto id = link.read_device_id(1, 4, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(to_record_text(*id), "{'ProductCode': 'bc', 'VendorName': 'v'}");
}

// Byte count 8 is the 6 header bytes plus two events: status 1, event count 2, message count 3,
// events 0x44 and 0x55.
TEST_F(LinkTest, CommEventLogOfByteCountEightHasTwoEvents) {
    line.reply(with_crc({1, 12, 8, 0, 1, 0, 2, 0, 3, 0x44, 0x55}));
    const CommEventLog log = link.get_comm_event_log(1);
    EXPECT_EQ(log.status, 1);
    EXPECT_EQ(log.event_count, 2);
    EXPECT_EQ(log.message_count, 3);
    EXPECT_THAT(log.events, ElementsAre(0x44, 0x55));
}

TEST_F(LinkTest, FastReceptionOfIdentificationStopsAtTheFrameLimit) {
    // Objects announce 255 bytes each; only what fits a 256-byte frame is read
    // and the rest is treated as stray bytes.
    Bytes reply{1, 43, 14, 3, 0x83, 0, 0, 2, 0x80, 255};
    reply.resize(reply.size() + 255, 'x');
    reply.insert(reply.end(), {0x81, 255});
    reply.resize(reply.size() + 255, 'y');
    line.reply(with_crc(reply));
    // The 10-byte header plus two objects of 2+255 bytes exceeds 256, so the frame taken is cut
    // and rejected.
    EXPECT_THROW(link.read_device_id(1, 3, 0), InvalidResponseError);
    ASSERT_GE(records.size(), 2u);
    for (const Feedback& f : records)
        if (f.event && *f.event != "Extra data received before T3.5 timeout") {
            // Apart from the record for the bytes that came after the cut, no record holds more
            // than 256 bytes.
            EXPECT_LE(f.received->size(), 256u);
        }
}

}  // namespace
}  // namespace trov_modbus::testing
