// One request at a time: a request begun from a handler that runs while
// another waits for its reply is refused, and the first completes untouched.
#include "link_fixture.h"

namespace trov_modbus::testing {
namespace {

Bytes register_reply(std::uint8_t value) { return with_crc({1, 3, 2, 0, value}); }

TEST_F(LinkTest, RequestFromInsideARequestIsRefusedAndNeverSent) {
    line.reply(register_reply(7));
    std::vector<std::string> refusals;
    link.register_feedback_handler([&](const Feedback& f) {
        records.push_back(f);
        EXPECT_TRUE(link.busy());
        try {
            link.write_register(1, 4, 99);
        } catch (const LinkBusyError& e) {
            refusals.emplace_back(e.what());
        }
    });
    EXPECT_EQ(link.read_register(1, 0), 7);

    EXPECT_FALSE(link.busy());
    EXPECT_EQ(line.writes().size(), 1u);  // the read alone went out
    ASSERT_FALSE(refusals.empty());
    EXPECT_NE(refusals.front().find("busy"), std::string::npos);
}

TEST_F(LinkTest, AFailedRequestLeavesTheLinkFree) {
    line.silence();
    EXPECT_THROW(link.read_register(1, 0), NoResponseError);
    EXPECT_FALSE(link.busy());
    line.reply(register_reply(8));
    EXPECT_EQ(link.read_register(1, 0), 8);
}

}  // namespace
}  // namespace trov_modbus::testing
