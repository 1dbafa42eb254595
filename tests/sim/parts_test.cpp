// The simulator's own parts: fault specs and plans, counter backups, HEX
// records and the command line.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "sim/command_line.h"
#include "sim/counter_areas.h"
#include "sim/fault.h"
#include "sim/hex_record.h"
#include "sim/kind_profile.h"
#include "trov_modbus/crc16.h"

TEST(FaultSpec, ParsesNameValueCountAndProbability) {
    // 250 is the delay in ms, and count is how many replies the fault spoils.
    auto late = sim::parse_fault("late=250,count=3");
    EXPECT_EQ(late.kind, sim::FaultKind::late);
    EXPECT_EQ(late.delay.count(), 250);
    EXPECT_EQ(late.count, 3);
    auto exception = sim::parse_fault("exception=6");
    EXPECT_EQ(exception.exception_code, 6);
    EXPECT_EQ(exception.count, 1);  // once by default
    auto random = sim::parse_fault("silent,prob=0.25");
    EXPECT_EQ(random.count, 0);  // a probability alone lasts until cleared
    EXPECT_DOUBLE_EQ(random.probability, 0.25);

    // Each of these is refused: empty, an unknown name, a value on a fault that takes none, a
    // negative delay, exception code 0, a probability above 1, an unknown key and a non-numeric
    // value.
    for (const char* bad :
         {"", "bogus", "bad_crc=3", "late=-1", "exception=0", "silent,prob=2", "silent,often=1", "truncated=x"})
        EXPECT_THROW(sim::parse_fault(bad), core::ValueError) << bad;
}

TEST(FaultPlan, CountsProbabilitiesAndOrder) {
    sim::FaultPlan plan(42);
    plan.add(sim::parse_fault("bad_crc,count=2"));
    plan.add(sim::parse_fault("silent"));
    // Faults fire in the order added, each until its count is spent: bad_crc twice, then silent
    // once, then nothing.
    EXPECT_EQ(plan.next()->kind, sim::FaultKind::bad_crc);
    EXPECT_EQ(plan.next()->kind, sim::FaultKind::bad_crc);
    EXPECT_EQ(plan.next()->kind, sim::FaultKind::silent);
    EXPECT_FALSE(plan.next());
    EXPECT_TRUE(plan.empty());

    plan.add(sim::parse_fault("late,prob=0.5"));
    int fired = 0;
    // At probability 0.5 about 200 of 400 draws fire, and the bounds leave wide room around that.
    for (int i = 0; i < 400; ++i) fired += plan.next().has_value();
    EXPECT_GT(fired, 100);  // a fixed seed: some fire, some do not
    EXPECT_LT(fired, 300);
    plan.clear();
    plan.add(sim::parse_fault("late,prob=0"));
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(plan.next());
}

TEST(FaultSpoil, KeepsOrBreaksTheCrcAsEachFaultMeans) {
    // Slave 1, function 3, two data bytes 0x04C8. With the CRC the frame is 7 bytes.
    sim::Bytes reply{1, 3, 2, 0x04, 0xC8};
    trov_modbus::append_crc16(reply);
    // Sizes are measured from 7. extra_bytes adds two and trailing_ff adds one, and both break the
    // check over the whole frame. add_one_byte and miss_one_byte keep a valid CRC. exception=4
    // gives a 5-byte frame.
    struct Case {
        const char* fault_text;
        std::size_t size;
        bool crc_valid;
    };
    // clang-format off
    const Case cases[] = {
        {"bad_crc", 7, false},      {"truncated=3", 3, false},  {"extra_bytes", 9, false},
        {"trailing_ff", 8, false},  {"wrong_address", 7, true}, {"wrong_function", 7, true},
        {"exception=4", 5, true},   {"add_one_byte", 8, true},  {"miss_one_byte", 6, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto spoiled = sim::spoil(sim::parse_fault(c.fault_text), reply);
        ASSERT_TRUE(spoiled.frame) << c.fault_text;
        EXPECT_EQ(spoiled.frame->size(), c.size) << c.fault_text;
        EXPECT_EQ(trov_modbus::crc16_valid(*spoiled.frame), c.crc_valid) << c.fault_text;
    }
    EXPECT_FALSE(sim::spoil(sim::parse_fault("silent"), reply).frame);
    EXPECT_EQ(sim::spoil(sim::parse_fault("late=40"), reply).delay.count(), 40);
}

// A dropped write waits for a register write: replies to other requests are
// neither spoiled by it nor spend its count.
TEST(FaultPlan, DropWriteCountsWritesOnlyAndReplyFaultsPassIt) {
    sim::FaultPlan plan;
    plan.add(sim::parse_fault("drop_write,count=2"));
    plan.add(sim::parse_fault("bad_crc"));
    // next() passes over drop_write and returns the bad_crc behind it. The drop is spent only
    // through take_dropped_write, twice.
    ASSERT_TRUE(plan.next());
    EXPECT_FALSE(plan.next());
    EXPECT_TRUE(plan.take_dropped_write());
    EXPECT_TRUE(plan.take_dropped_write());
    EXPECT_FALSE(plan.take_dropped_write());
    EXPECT_TRUE(plan.empty());
}

TEST(CounterAreas, AreaLayoutMatchesTheWorkedExample) {
    // Each of the first three counts is stored as low word, then high word: 100001 = 65536 + 34465
    // gives 34465, 1.
    auto words = sim::encode_area({100001, 100002, 100003, 7, 50});
    EXPECT_EQ(words, (std::array<std::uint16_t, 8>{34465, 1, 34466, 1, 34467, 1, 1842, 21992}));
}

TEST(CounterAreas, RingFillsWrapsAndRestoresTheNewestValidBackup) {
    sim::CounterAreas areas;
    EXPECT_EQ(areas.first_empty(), 0);
    EXPECT_FALSE(areas.restore().record);
    // The ring holds 128 areas, and save returns false while there is room.
    for (std::uint32_t n = 1; n <= 128; ++n) EXPECT_FALSE(areas.save({n, 0, 0, 0, 0}));
    EXPECT_EQ(areas.first_empty(), 128);
    EXPECT_EQ(areas.restore().record->start_count, 128u);
    // After the wrap, first_empty falls back to 1 because area 0 holds record 129.
    EXPECT_TRUE(areas.save({129, 0, 0, 0, 0}));  // full: erased, written from area 0
    EXPECT_EQ(areas.first_empty(), 1);
    EXPECT_TRUE(areas.area_empty(1));
    areas.save({130, 0, 0, 0, 0});
    // Corrupting the newest backup, 130 in area 1, makes restore fall back to 129 and report one
    // corrupt area.
    ASSERT_TRUE(areas.corrupt_last());
    EXPECT_FALSE(areas.area_valid(1));
    auto restored = areas.restore();
    EXPECT_EQ(restored.record->start_count, 129u);
    EXPECT_EQ(restored.corrupt, 1);
}

TEST(HexRecords, DecodingChecksLengthChecksumAndType) {
    auto decode = [](std::vector<std::uint8_t> bytes) { return sim::decode_record(bytes); };
    // Length 2, offset 0x1234, type 0, checksum 0x53: the bytes sum to 0x1AD, and the negation of
    // 0xAD is 0x53. The trailing 0 pads the record to four whole words.
    auto data = decode({2, 0x12, 0x34, 0, 0xAA, 0xBB, 0x53, 0});  // padded to whole words
    ASSERT_TRUE(data.record);
    EXPECT_EQ(data.record->offset, 0x1234);
    EXPECT_EQ(data.record->data, (std::vector<std::uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(decode({2, 0x12, 0x34, 0, 0xAA, 0xBB, 0x52}).fault, sim::RecordFault::checksum);
    // The checksum 0xFA is right for type 6, so only the type is at fault. In the next record the
    // checksum also fits, but length 3 promises three data bytes and only one is present.
    EXPECT_EQ(decode({0, 0, 0, 6, 0xFA}).fault, sim::RecordFault::type);
    EXPECT_EQ(decode({3, 0, 0, 0, 1, 0xFC}).fault, sim::RecordFault::length);
    EXPECT_EQ(decode({}).fault, sim::RecordFault::length);
}

TEST(HexRecords, GeneratedFilesDescribeTheirImageAndBadLinesAreNamed) {
    // 70000 bytes from 0xFFF0 cross into the next 64 KiB after 16 bytes and end at 0xFFF0 + 69999.
    auto lines = sim::make_firmware_hex(70000, 0xFFF0, 5);
    auto image = sim::image_from_hex_lines(lines);
    EXPECT_EQ(image.size(), 70000u);
    EXPECT_EQ(image.begin()->first, 0xFFF0u);
    EXPECT_EQ(image.rbegin()->first, 0xFFF0u + 69999u);
    EXPECT_EQ(lines.back(), ":00000001FF");
    try {
        sim::image_from_hex_lines({":00000001FF", "", ":0100000055AB"});
        ADD_FAILURE();
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "HEX line 3 is malformed");
    }
}

TEST(CommandLine, ReadsEveryOption) {
    // --fault late=10 and --silent each add a fault, so faults holds two, and the second is silent
    // until cleared (count 0).
    auto cl = sim::parse_command_line({"--kind", "zedad", "--link", "/tmp/x", "--address", "5", "--baud", "9600",
                                       "--parity", "odd", "--state", "s.json", "--wire-timing", "--quiet", "--fault",
                                       "late=10", "--silent", "--erase-ms", "0"});
    EXPECT_EQ(cl.options.link, "/tmp/x");
    EXPECT_EQ(cl.options.address, 5);
    EXPECT_EQ(cl.options.baudrate, 9600);
    EXPECT_EQ(cl.options.parity, sim::Parity::odd);
    EXPECT_EQ(cl.options.state_file, "s.json");
    EXPECT_TRUE(cl.options.wire_timing);
    EXPECT_TRUE(cl.quiet);
    ASSERT_EQ(cl.options.faults.size(), 2u);
    EXPECT_EQ(cl.options.faults[1].kind, sim::FaultKind::silent);
    EXPECT_EQ(cl.options.faults[1].count, 0);
    EXPECT_EQ(cl.options.erase_time.count(), 0);
    // Both a missing value and a non-numeric address raise ValueError, while --help only sets the
    // flag.
    EXPECT_THROW(sim::parse_command_line({"--link"}), core::ValueError);
    EXPECT_THROW(sim::parse_command_line({"--link", "x", "--address", "five"}), core::ValueError);
    EXPECT_TRUE(sim::parse_command_line({"--help"}).help);
}

// The usage text lists the kinds of the kind table, so a new kind shows up
// in --help (and the manual page made from it) without a second list.
TEST(CommandLine, UsageNamesEveryKindOfTheKindTable) {
    // Both the first usage line and the --kind line must name each kind that kind_names returns.
    const std::string text = sim::usage();
    const std::string first_line = text.substr(0, text.find('\n'));
    const std::size_t kind_option = text.find("  --kind KIND");
    ASSERT_NE(kind_option, std::string::npos);
    const std::string kind_line = text.substr(kind_option, text.find('\n', kind_option) - kind_option);
    for (const std::string& kind : sim::kind_names()) {
        EXPECT_NE(first_line.find(kind), std::string::npos) << kind;
        EXPECT_NE(kind_line.find(kind), std::string::npos) << kind;
    }
    EXPECT_EQ(kind_line, "  --kind KIND        device kind: zedad, rize2, rize1 or morvane");
}
