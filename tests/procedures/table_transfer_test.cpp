// Table transfers: the current table through the simulated device, the
// flash-time table's block-by-block reports on a scripted line.
#include "procedures/table_transfer.h"

#include "tests/procedures/sim_device.h"

#include <algorithm>

namespace {

using procedures_test::SimDeviceTest;

// Writes a 36-word current table, reads it back, saves it, then exports and re-imports it. After
// the write and after the save, the device must be locked again.
TEST_F(SimDeviceTest, CurrentTableWriteSaveExportImportRoundTrip) {
    start_device();
    const procedures::TableShape& shape = procedures::current_table_shape();
    std::vector<std::uint16_t> table(36);
    // Every word is different, from 100 up to 345 (100 + 7 × 35), so a word stored at the wrong
    // index shows up against the simulator's table and the read-back.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(100 + 7 * i);

    EXPECT_TRUE(procedures::write_table(device(), shape, table).outcome);
    EXPECT_EQ(simulator().current_table(), table);
    EXPECT_FALSE(simulator().unlocked());
    EXPECT_EQ(procedures::read_table(device(), shape).values, table);
    EXPECT_TRUE(procedures::save_tables(device()));
    EXPECT_EQ(simulator().saved_current_table(), table);
    EXPECT_FALSE(simulator().unlocked());

    // The file is exported unsigned. import_table then refuses it and logs a bad checksum. Only
    // after sign adds the checksum does every value come back, and a mismatch is reported under
    // its member name from member_at.
    const auto file = temp_dir / "Line 2 CT - edited.json";
    ASSERT_TRUE(procedures::export_table(file.string(), shape, table));
    const procedures::TableImport unsigned_import = procedures::import_table(file.string(), shape, device().kind());
    EXPECT_FALSE(unsigned_import.outcome) << "an exported file needs a checksum before it is taken back";
    EXPECT_TRUE(log->has(logging::ERROR, "Error while loading Json file: Json file is corrupted (bad checksum)"));
    sign(file);
    const procedures::TableImport imported = procedures::import_table(file.string(), shape, device().kind());
    ASSERT_TRUE(imported.outcome);
    ASSERT_EQ(imported.values.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(imported.values[i], table[i]) << shape.member_at(static_cast<int>(i));
}

// Two faults are queued in order: the first, at probability 0.0, lets the unlock request through,
// so the exception reply falls on the save command.
TEST_F(SimDeviceTest, FailedSaveTablesStillLocksTheDevice) {
    start_device();
    // UNLOCK passes, SAVE_TABLES is refused, then LOCK must follow.
    simulator().inject({.kind = sim::FaultKind::silent, .count = 1, .probability = 0.0});
    simulator().inject({.kind = sim::FaultKind::exception, .count = 1});
    // The failed save is printed on the standard output, so that output is captured and searched
    // for the command's failure line.
    testing::internal::CaptureStdout();
    const procedures::Outcome saved = procedures::save_tables(device());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(saved);
    EXPECT_NE(out.find("Save tables command failed: Failed to execute SAVE_TABLES command"), std::string::npos) << out;
    EXPECT_FALSE(simulator().unlocked());
}

// The flash-time table goes in 8 blocks of 64; a failed block is one line
// on the standard output and the other blocks go on.
TEST(TableTransfer, FtimeBlocksFailOneByOne) {
    using namespace devices_test;
    // ScriptedLink answers from replies queued before the transfer: one 64-word reply per block,
    // and silence for block 2.
    ScriptedLink bus;
    devices::ZeDAD device(bus.link.get(), 1);
    const procedures::TableShape& shape = procedures::ftime_table_shape();
    // Each block's words all equal the block's index. A value of 7 at 64 × 7 therefore shows that
    // block 7 landed in its place, and the silent block leaves its words at 0.
    for (int block = 0; block < 8; ++block) {
        if (block == 2) bus.line->silence();
        else bus.line->reply(read_reply(1, std::vector<std::uint16_t>(64, static_cast<std::uint16_t>(block))));
    }
    testing::internal::CaptureStdout();
    const procedures::TableTransfer read = procedures::read_table(device, shape);
    const std::string out = testing::internal::GetCapturedStdout();

    // Only the silent block is marked failed. It prints one line, and the transfer still sends all
    // eight requests, while its overall outcome is false.
    EXPECT_EQ(read.blocks_ok, (std::vector<bool>{true, true, false, true, true, true, true, true}));
    EXPECT_EQ(out, "Modbus read registers fail: Empty frame\n");
    EXPECT_EQ(read.values.at(64 * 7), 7);
    EXPECT_EQ(read.values.at(64 * 2), 0);
    EXPECT_FALSE(read.outcome);
    ASSERT_EQ(bus.writes().size(), 8u);
    // The last request asks for 64 registers from 1024 + 7 × 64 = 1472, so the flash-time table's
    // blocks follow each other from register 1024.
    EXPECT_EQ(bus.writes()[7].bytes, read_request(1, 1024 + 7 * 64, 64));
    EXPECT_EQ(shape.member_at(33), "E1 U1");
}

// A closed port (never opened, or the device went away): each transfer
// fails once, as a failure it has reported itself, and sends no LOCK that
// would only raise again.
TEST_F(SimDeviceTest, TableTransfersOnAClosedPortFailOnceAndReported) {
    // The port is closed only after the device has started. The simulator's request count, taken
    // next, must not move: neither transfer sends anything, not even a lock.
    start_device();
    link().close();
    const auto requests_before = simulator().requests_seen();
    testing::internal::CaptureStdout();
    const procedures::TableTransfer written =
        procedures::write_table(device(), procedures::ftime_table_shape(), std::vector<std::uint16_t>(512, 1));
    const procedures::Outcome saved = procedures::save_tables(device());
    const std::string out = testing::internal::GetCapturedStdout();

    // All eight blocks fail, yet the output holds just two lines, one for each transfer. Each
    // outcome is marked reported, so a caller prints nothing more.
    EXPECT_EQ(written.blocks_ok, std::vector<bool>(8, false));
    for (const procedures::Outcome& outcome : {written.outcome, saved}) {
        EXPECT_FALSE(outcome);
        EXPECT_TRUE(outcome.reported()) << outcome.message();
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(simulator().requests_seen(), requests_before);
}

}  // namespace
