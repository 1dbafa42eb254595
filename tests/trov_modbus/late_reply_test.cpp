// A reply that comes after its request's time-out is never taken for the
// answer to the next request: that request first lets the line fall silent.
#include "link_fixture.h"

#include <gmock/gmock.h>

namespace trov_modbus::testing {
namespace {

using ::testing::ElementsAre;

Bytes register_reply(std::uint8_t address, std::uint8_t value) { return with_crc({address, 3, 2, 0, value}); }

TEST_F(LinkTest, LateReplyIsDrainedBeforeTheNextRequestToTheSameDevice) {
    // The first answer comes 50 ms after the time-out; the second
    // request's own answer would come after it.
    line.reply({{0.15, register_reply(1, 7)}});
    line.reply({{0.06, register_reply(1, 8)}});
    EXPECT_THROW(link.read_register(1, 0), NoResponseError);
    EXPECT_EQ(link.read_register(1, 0), 8);

    ASSERT_EQ(line.writes().size(), 2u);
    // The second request left only once the first one's time-out had
    // passed again, the late answer was read and reported and the line had
    // been silent for t3.5.
    EXPECT_NEAR(line.writes()[1].time, silent_read() + 0.1 + link.t35(), 1e-9);
    EXPECT_EQ(events(), (std::vector<std::string>{"No_response", "Late reply discarded", "Frame_OK"}));
    EXPECT_EQ(*records[2].received, register_reply(1, 7));
}

TEST_F(LinkTest, RequestAfterATimeOutWaitsOnlyWhereALateReplyCouldBeMistaken) {
    struct Case {
        const char* what;
        std::function<void(Modbus&, ScriptedPort&)> between;  // after the failed request
        int next_address;
        double next_sent_at;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"same device at once: waits the time-out once more", [](Modbus&, ScriptedPort&) {}, 1, silent_read() + 0.1},
        {"another device: a late reply fails its address check", [](Modbus&, ScriptedPort&) {}, 2, silent_read()},
        {"the time-out has passed meanwhile", [](Modbus&, ScriptedPort& l) { l.wait(0.5); }, 1, silent_read() + 0.5},
        {"the port was reopened", [](Modbus& m, ScriptedPort&) { m.close(); m.open("scripted"); }, 1, silent_read()},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned_port = std::make_unique<ScriptedPort>();
        ScriptedPort& port = *owned_port;
        Modbus m(std::nullopt, 19200, 0.1, "even", 0.001, std::move(owned_port));
        m.open("scripted");
        port.silence();
        EXPECT_THROW(m.read_register(1, 0), NoResponseError);
        c.between(m, port);
        port.reply(register_reply(static_cast<std::uint8_t>(c.next_address), 5));
        EXPECT_EQ(m.read_register(c.next_address, 0), 5);
        EXPECT_NEAR(port.writes().at(1).time, c.next_sent_at, 1e-9);
    }
}

TEST_F(LinkTest, ReplyCutShortByTheTimeOutIsDrainedToo) {
    // Five bytes in time, the rest late: the frame fails, and its tail must
    // not become the start of the next answer.
    const Bytes reply = register_reply(1, 7);
    line.reply({{0, {reply.begin(), reply.begin() + 5}}, {0.15, {reply.begin() + 5, reply.end()}}});
    line.reply(register_reply(1, 9));
    EXPECT_THROW(link.read_register(1, 0, {.timeout = 0.1}), InvalidResponseError);
    EXPECT_EQ(link.read_register(1, 0), 9);
    EXPECT_EQ(events(), (std::vector<std::string>{"CRC_error", "Late reply discarded", "Frame_OK"}));
}

TEST_F(LinkTest, CompleteBadReplyLeavesNothingToWaitFor) {
    Bytes bad = register_reply(1, 7);
    bad.back() ^= 1;
    line.reply(bad);
    line.reply(register_reply(1, 9));
    EXPECT_THROW(link.read_register(1, 0), InvalidResponseError);
    const double failed_at = line.now();
    EXPECT_EQ(link.read_register(1, 0), 9);
    EXPECT_NEAR(line.writes()[1].time, failed_at, 1e-9);
}

}  // namespace
}  // namespace trov_modbus::testing
