/*
 * Checks the text forms that records use. quote_text escapes strings the way the console shows
 * them, and to_record_text prints numbers, lists and an empty optional. feedback_lines turns a
 * Feedback of sent bytes, event and received bytes into one line per present field. The last test
 * checks that an unlock's access key, and the CRC that would reveal it, are masked in both
 * directions.
 */
#include "trov_modbus/feedback.h"
#include "trov_modbus/records.h"
#include "trov_modbus/testing/scripted_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trov_modbus {
namespace {

using ::testing::ElementsAre;
using testing::with_crc;

TEST(RecordText, TextsAreQuotedAndEscapedLikeTheConsoleShowsThem) {
    EXPECT_EQ(quote_text("ABC"), "'ABC'");
    // Single quotes are the default. Double quotes are used when the text holds a single quote but
    // no double quote. With both kinds present, single quotes stay and the inner single quote is
    // escaped.
    EXPECT_EQ(quote_text("it's"), "\"it's\"");
    EXPECT_EQ(quote_text("a'b\"c"), "'a\\'b\"c'");
    // Control bytes become \x escapes or their short form, and a backslash is doubled. The
    // explicit length keeps the leading zero byte in the string.
    EXPECT_EQ(quote_text(std::string("\x00\x01\n\\", 4)), "'\\x00\\x01\\n\\\\'");
    EXPECT_EQ(quote_text("caf\xC3\xA9 \xC2\x85"), "'caf\xC3\xA9 \\x85'");
}

TEST(RecordText, NumbersListsAndNone) {
    EXPECT_EQ(to_record_text(std::vector<std::uint16_t>{10, 258}), "[10, 258]");
    EXPECT_EQ(to_record_text(std::vector<std::uint16_t>{}), "[]");
    EXPECT_EQ(to_record_text(Bytes{1, 255}), "[1, 255]");
    EXPECT_EQ(to_record_text(65535L), "65535");
    // An absent optional prints as None.
    EXPECT_EQ(to_record_text(std::optional<DeviceIdentification>{}), "None");
}

TEST(FeedbackLines, OneLinePerFieldInFieldOrder) {
    EXPECT_THAT(feedback_lines({Bytes{1, 3, 0, 0, 0, 1, 132, 10}, std::nullopt, std::nullopt}),
                ElementsAre("Sent: [1, 3, 0, 0, 0, 1, 132, 10]"));
    // An empty received value prints as None, not as [].
    EXPECT_THAT(feedback_lines({std::nullopt, "No_response", Bytes{}}),
                ElementsAre("Event: No_response", "Received: None"));
    EXPECT_THAT(feedback_lines({std::nullopt, "Extra data received before T3.5 timeout", Bytes{170}}),
                ElementsAre("Event: Extra data received before T3.5 timeout", "Received: [170]"));
    // A field left as nullopt prints no line at all.
    EXPECT_THAT(feedback_lines({std::nullopt, "switch", std::nullopt}), ElementsAre("Event: switch"));
}

TEST(FeedbackLines, AccessKeyNeverShows) {
    // UNLOCK on coil 0 with key 0x5A3C, and the device's echo of it: the key
    // and the CRC (which would give the key away) are hidden.
    const Bytes unlock = with_crc({1, 5, 0, 0, 0x5A, 0x3C});
    EXPECT_THAT(feedback_lines({unlock, std::nullopt, std::nullopt}),
                ElementsAre("Sent: [1, 5, 0, 0, **, **, **, **]"));
    EXPECT_THAT(feedback_lines({std::nullopt, "Frame_OK", unlock}),
                ElementsAre("Event: Frame_OK", "Received: [1, 5, 0, 0, **, **, **, **]"));
    // ON, OFF and every other function stay as they are.
    for (const Bytes& frame :
         {with_crc({1, 5, 0, 3, 0xFF, 0}), with_crc({1, 5, 0, 0, 0, 0}), with_crc({1, 6, 0, 0, 0x5A, 0x3C})})
        EXPECT_EQ(feedback_lines({frame, std::nullopt, std::nullopt})[0], "Sent: " + to_record_text(frame));
}

}  // namespace
}  // namespace trov_modbus
