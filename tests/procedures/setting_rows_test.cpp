// The main window's setting rows, exact frames on a scripted line.
#include "procedures/setting_rows.h"

#include "tests/devices/test_support.h"

#include "devices/zedad_device.h"

#include <gtest/gtest.h>

namespace {

using namespace devices_test;

// Fixture: a scripted link that sends back queued replies, and a ZeDAD at address 1 whose writes
// can be inspected frame by frame.
class SettingRowsTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    devices::ZeDAD device{bus.link.get(), 1};
    ScopedLog log;
    // Three registers taken out of address order. The tests rely on r[1] having the lowest address
    // and r[2] the highest, with r[0] between them.
    std::vector<devices::Register*> rows() {
        return {device.rw_list.at(5), device.rw_list.at(2), device.rw_list.at(9)};
    }
};

TEST_F(SettingRowsTest, ReadAllIsOneRequestFromLowestToHighest) {
    const auto r = rows();
    // Each word is 1000 plus its own address, so each returned value shows which address it came
    // from.
    const long lo = r[1]->address, hi = r[2]->address;
    std::vector<std::uint16_t> block;
    for (long a = lo; a <= hi; ++a) block.push_back(static_cast<std::uint16_t>(1000 + a));
    bus.line->reply(read_reply(1, block));

    const procedures::RowsReading reading = procedures::read_rows(device, r);

    // A single request covers every address from lo to hi, with a count of hi - lo + 1.
    EXPECT_EQ(bus.writes().at(0).bytes, read_request(1, lo, hi - lo + 1));
    // Values come back in row order, r[0] first, not in address order.
    EXPECT_EQ(reading.values, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(1000 + r[0]->address),
                                                          static_cast<std::uint16_t>(1000 + lo),
                                                          static_cast<std::uint16_t>(1000 + hi)}));
}

// Rows far apart take two requests; a block the device refuses is read row
// by row, and only the row it refuses alone is left without a value.
TEST_F(SettingRowsTest, EveryRowReadingAsksRowByRowOnlyWhereABlockIsRefused) {
    auto r = rows();
    // A copy is used, so the device's own register list stays untouched. Placed 130 above r[1], it
    // lies too far away to join the first block.
    devices::Register far = *r[2];
    far.address = r[1]->address + 130;
    r.push_back(&far);
    // Modbus exception 2, illegal data address, to function 3, read holding registers. The replies
    // are consumed in the order the requests go out.
    bus.line->reply(exception_reply(1, 3, 2));  // the block r[1]..r[0]..r[2]
    bus.line->reply(read_reply(1, {22}));       // r[1] alone
    bus.line->reply(exception_reply(1, 3, 2));  // r[0] alone
    bus.line->reply(read_reply(1, {99}));       // r[2] alone
    bus.line->reply(read_reply(1, {130}));      // the far row, in a block of its own

    const procedures::EveryRowReading reading = procedures::read_every_row(device, r);

    const long lo = r[1]->address, hi = r[2]->address;
    const std::vector<Bytes> expected = {read_request(1, lo, hi - lo + 1), read_request(1, r[1]->address, 1),
                                         read_request(1, r[0]->address, 1), read_request(1, r[2]->address, 1),
                                         read_request(1, far.address, 1)};
    ASSERT_EQ(bus.writes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(bus.writes()[i].bytes, expected[i]) << i;
    using Values = std::vector<std::optional<std::uint16_t>>;
    // Only r[0], refused even alone, is left without a value. The rows read singly and the far
    // block all have theirs, and the reading still counts as a success.
    EXPECT_EQ(reading.values, (Values{std::nullopt, 22, 99, 130}));
    EXPECT_EQ(reading.refused[0], std::optional<std::string>("Illegal address"));
    EXPECT_TRUE(reading.outcome);
    EXPECT_TRUE(log->messages(logging::ERROR).empty()) << "a refusal is the caller's to say";
}

// A device that stops answering is a failure, said once; nothing more is asked.
TEST_F(SettingRowsTest, EveryRowReadingStopsAtASilentDevice) {
    // No reply is queued, so the first request goes unanswered. Nothing else is sent, every value
    // stays empty, and one error is logged.
    const procedures::EveryRowReading reading = procedures::read_every_row(device, rows());
    EXPECT_FALSE(reading.outcome);
    EXPECT_EQ(bus.writes().size(), 1u);
    EXPECT_EQ(reading.values, std::vector<std::optional<std::uint16_t>>(3));
    const auto errors = log->messages(logging::ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Modbus read registers failed: ", 0), 0u) << errors[0];
}

TEST_F(SettingRowsTest, WriteAllStopsAtTheFirstFailureAndSaysItOnce) {
    const auto r = rows();
    // Single writes (function 6) are answered by echoes. The third write gets exception 4, so
    // written stops at 2 after three frames.
    bus.line->reply(single_write(1, 6, r[0]->address, 10));
    bus.line->reply(single_write(1, 6, r[1]->address, 20));
    bus.line->reply(exception_reply(1, 6, 4));

    const procedures::RowsWriting writing = procedures::write_rows(device, r, {10, 20, 30});

    EXPECT_EQ(writing.written, 2u);
    EXPECT_FALSE(writing.outcome);
    EXPECT_EQ(bus.writes().size(), 3u);
    const auto errors = log->messages(logging::ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Modbus write registers failed: ", 0), 0u) << errors[0];
}

TEST_F(SettingRowsTest, ARowNeverReadRefusesTheWholeSetBeforeSending) {
    const auto r = rows();
    // A -1 value marks a row never read. The whole set is refused before any frame goes out, and
    // refused gives the index of that row.
    const procedures::RowsWriting writing = procedures::write_rows(device, r, {10, -1, 30});
    EXPECT_EQ(writing.written, 0u);
    EXPECT_EQ(writing.refused, std::optional<std::size_t>(1));
    EXPECT_TRUE(bus.writes().empty());
    EXPECT_TRUE(log->has(
        logging::ERROR, "Modbus write registers failed: " + r[1]->name + " has no value to write (-1); read it first"));
    // A single row is refused by the link, and says so.
    EXPECT_FALSE(procedures::write_row(device, *r[1], -1));
    EXPECT_TRUE(bus.writes().empty());
}

}  // namespace
