/*
 * Tests turning a calendar day into a date code and reading a device's existing date code. The
 * week is the ISO week, but the year is the day's calendar year, and a code packs into one word.
 * Reading goes over a scripted link to a ZeDAD at address 1. A word that decodes to an invalid
 * code gives today's code and logs an error. A read that gets no reply gives no code at all, and
 * its error is logged instead.
 */
#include "procedures/identity.h"

#include "tests/devices/test_support.h"

#include "devices/zedad_device.h"

#include <gtest/gtest.h>

namespace {

using namespace devices_test;
using namespace std::chrono;
using procedures::DateCode;

TEST(DateCode, IsoWeekWithTheCalendarYear) {
    const struct {
        year_month_day day;
        DateCode expected;
    } cases[] = {
        {2024y / January / 29, {2024, 5}},
        {2024y / December / 30, {2024, 1}},  // ISO week 1 of 2025, still written as 2024
        {2021y / January / 3, {2021, 53}},   // the last week of 2020
        {2026y / December / 31, {2026, 53}},
        {2023y / January / 2, {2023, 1}},
    };
    // Each expectation is printed with its year, month and day, so a failing case is easy to find.
    for (const auto& c : cases)
        EXPECT_EQ(procedures::date_code_of(c.day), c.expected)
            << static_cast<int>(c.day.year()) << "-" << unsigned(c.day.month()) << "-" << unsigned(c.day.day());
    // Two-digit year in the high byte and week in the low byte: 24 * 256 + 5 = 6149.
    EXPECT_EQ((DateCode{2024, 5}.word()), 6149);
}

// A corrupt date code is replaced by today's; one that could not be read is
// no date code at all, never today's in its place.
TEST(ExistingDateCode, CorruptGivesTodayUnreadableGivesNone) {
    const DateCode today{2030, 12};
    // Each device word is written as year * 256 + week. Weeks 0 and 54 fall outside 1..53. The
    // year-20 word is refused as well, even though its week of 10 is valid.
    const struct {
        std::optional<std::uint16_t> device_word;  // none: no reply
        std::optional<DateCode> expected;
        const char* error;
    } cases[] = {
        {24 * 256 + 5, DateCode{2024, 5}, nullptr},
        {21 * 256 + 53, DateCode{2021, 53}, nullptr},
        {20 * 256 + 10, today, "Existing date-code is corrupted"},
        {25 * 256 + 0, today, "Existing date-code is corrupted"},
        {25 * 256 + 54, today, "Existing date-code is corrupted"},
        {std::nullopt, std::nullopt, "Failed to read the device datecode: Empty frame"},
    };
    for (const auto& c : cases) {
        // A fresh link, device and log for each case, so queued replies and logged errors never
        // carry over between cases.
        ScriptedLink bus;
        devices::ZeDAD device(bus.link.get(), 1);
        ScopedLog log;
        // In the no-reply case nothing is queued, so the read fails with "Empty frame" and no code
        // is returned.
        if (c.device_word) bus.line->reply(read_reply(1, {*c.device_word}));
        EXPECT_EQ(procedures::existing_date_code(device, today), c.expected);
        const std::vector<std::string> expected_errors =
            c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(log->messages(logging::ERROR), expected_errors);
    }
}

}  // namespace
