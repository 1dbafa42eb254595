// The main window's setting rows, exact frames on a scripted line.
#include "procedures/setting_rows.h"

#include "tests/devices/test_support.h"

#include "devices/zedad_device.h"

#include <gtest/gtest.h>

namespace {

using namespace devices_test;

class SettingRowsTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    devices::ZeDAD device{bus.link.get(), 1};
    ScopedLog log;
    std::vector<devices::Register*> rows() {
        return {device.rw_list.at(5), device.rw_list.at(2), device.rw_list.at(9)};
    }
};

TEST_F(SettingRowsTest, ReadAllIsOneRequestFromLowestToHighest) {
    const auto r = rows();
    const long lo = r[1]->address, hi = r[2]->address;
    std::vector<std::uint16_t> block;
    for (long a = lo; a <= hi; ++a) block.push_back(static_cast<std::uint16_t>(1000 + a));
    bus.line->reply(read_reply(1, block));

    const procedures::RowsReading reading = procedures::read_rows(device, r);

    EXPECT_EQ(bus.writes().at(0).bytes, read_request(1, lo, hi - lo + 1));
    EXPECT_EQ(reading.values, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(1000 + r[0]->address),
                                                          static_cast<std::uint16_t>(1000 + lo),
                                                          static_cast<std::uint16_t>(1000 + hi)}));
}

TEST_F(SettingRowsTest, WriteAllStopsAtTheFirstFailureAndSaysItOnce) {
    const auto r = rows();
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
