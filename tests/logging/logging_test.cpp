/*
 * Unit tests for the logging module: the default Formatter line and its pattern expansion,
 * CustomFormatter's colour codes for each level, level-name lookups, filtering by Logger and
 * handler levels, a handler that detaches itself while emitting, and StreamHandler output.
 * ListHandler keeps formatted lines in memory so a test can compare them as a whole, and make
 * builds a Record stamped with the current time. Each test builds its own Logger, so no state
 * passes from one test to another.
 */
#include "logging/logging.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "core/errors.h"

namespace {

using namespace logging;

// Collects records, formatted by its own formatter.
class ListHandler : public Handler {
public:
    // Formatted lines in the order they were emitted; tests compare the whole vector.
    std::vector<std::string> lines;

protected:
    // The Logger tests expect bare messages such as "i", so a handler with no formatter set yields
    // the message text alone.
    void emit(const Record& record) override { lines.push_back(format(record)); }
};

// The time is the current one; only the format test looks at its shape, never its value.
Record make(int level, std::string msg) {
    return Record{level, level_name(level), std::move(msg), std::chrono::system_clock::now()};
}

TEST(Formatter, PanelLineHasTimestampWithMillisecondsThenLevelAndMessage) {
    Formatter f;
    const std::string line = f.format(make(INFO, "Connected to COM3"));
    EXPECT_TRUE(
        std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - INFO : Connected to COM3)")))
        << line;
}

// tm_mon counts from 0, so 2 is March. With tm_isdst = -1, mktime decides on daylight time itself.
// The extra 7 ms checks that milliseconds are zero-padded to ",007".
TEST(Formatter, TimeIsLocalWithCommaBeforeMilliseconds) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 3;
    tm.tm_sec = 27;
    tm.tm_isdst = -1;
    const auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(7);
    EXPECT_EQ(Formatter::format_time(t), "2024-03-05 14:03:27,007");
}

TEST(Formatter, MessageTextIsNotExpandedAsPattern) {
    // The message is itself a pattern token; the expected line shows it is substituted once and
    // not expanded again.
    Formatter f("%(levelname)s|%(message)s|%(levelname)s");
    EXPECT_EQ(f.format(make(ERROR, "%(levelname)s")), "ERROR|%(levelname)s|ERROR");
}

TEST(CustomFormatter, ColoursEachLevelAndResets) {
    struct Case {
        int level;
        const char* expected;
        // clang-format off
    } cases[] = {
        {DEBUG, "\x1b[33;90mDEBUG - m\x1b[0m"},     {INFO, "\x1b[38;5;39mINFO - m\x1b[0m"},
        {WARNING, "\x1b[33;20mWARNING - m\x1b[0m"}, {ERROR, "\x1b[31;20mERROR - m\x1b[0m"},
        {CRITICAL, "\x1b[31;1mCRITICAL - m\x1b[0m"}, {25, "m"},
    };
    // clang-format on
    CustomFormatter f;
    // Level 25 has no colour entry, so it yields the bare message with no escape codes and no
    // level prefix.
    for (const auto& c : cases) EXPECT_EQ(f.format(make(c.level, "m")), c.expected) << c.level;
}

TEST(Levels, NamesRoundTripAndUnknownNameIsKeyError) {
    for (int level : named_levels()) EXPECT_EQ(level_from_name(level_name(level)), level);
    // A level with no name formats as "Level N" rather than failing.
    EXPECT_EQ(level_name(25), "Level 25");
    EXPECT_THROW(level_from_name("VERBOSE"), core::KeyError);
}

TEST(Logger, LoggerLevelFiltersEveryHandlerAndHandlerLevelFiltersItsOwn) {
    Logger log("t");
    auto all = std::make_shared<ListHandler>();
    auto errors_only = std::make_shared<ListHandler>();
    errors_only->set_level(ERROR);
    log.add_handler(all);
    log.add_handler(errors_only);
    // At INFO, the Logger drops "d" before any handler sees it; errors_only also drops "i" through
    // its own level.
    log.set_level(INFO);
    log.debug("d");
    log.info("i");
    log.error("e");
    EXPECT_EQ(all->lines, (std::vector<std::string>{"i", "e"}));
    EXPECT_EQ(errors_only->lines, (std::vector<std::string>{"e"}));
    log.set_level(ERROR);
    log.info("hidden");
    EXPECT_EQ(all->lines.size(), 2u);
}

TEST(Logger, HandlerMayDetachItselfWhileEmitting) {
    Logger log("t");
    struct SelfRemoving : Handler {
        Logger* log;
        std::shared_ptr<Handler> self;
        int calls = 0;
        // The handler removes itself and then logs again. calls staying at 1 shows the nested
        // record no longer reaches it.
        void emit(const Record&) override {
            ++calls;
            log->remove_handler(self);
            log->info("from inside");
        }
    };
    auto h = std::make_shared<SelfRemoving>();
    auto other = std::make_shared<ListHandler>();
    h->log = &log;
    // h holds a shared_ptr to itself; the reset below breaks that cycle so h can be freed.
    h->self = h;
    log.set_level(DEBUG);
    log.add_handler(h);
    log.add_handler(other);
    log.info("first");
    h->self.reset();
    EXPECT_EQ(h->calls, 1);
    // "from inside" comes first because the nested call finishes before the outer emit loop
    // reaches other.
    EXPECT_EQ(other->lines, (std::vector<std::string>{"from inside", "first"}));
}

TEST(StreamHandler, WritesFormattedLine) {
    std::ostringstream out;
    Logger log("t");
    log.set_level(DEBUG);
    auto h = std::make_shared<StreamHandler>(&out);
    h->set_formatter(std::make_shared<CustomFormatter>());
    log.add_handler(h);
    log.warning("w");
    // StreamHandler ends each line with "\n" after the colour reset.
    EXPECT_EQ(out.str(), "\x1b[33;20mWARNING - w\x1b[0m\n");
}

}  // namespace
