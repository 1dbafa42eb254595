/*
 * Checks the decoding of eight-word NVM areas and the read that fills 128 of them from sixteen
 * 64-word packets. An Area takes counters from word pairs, low word first, and temperatures from
 * the two bytes of word 6; isvalid and isempty are judged against its data and read_error.
 * read_areas reads each packet in turn, and a packet that fails leaves its eight areas zeroed and
 * flagged and logs one error.
 */
#include "devices/nvm_model.h"

#include <gtest/gtest.h>

#include "devices/zedad_device.h"
#include "test_support.h"

namespace {

using namespace devices_test;
using devices::Area;

Area area_of(std::array<std::uint16_t, 8> words) {
    Area a;
    a.data = words;
    return a;
}

TEST(Area, WorkedExample) {
    // 34465 + 1 * 65536 = 100001. Word 6 = 1842 = 0x0732, so min is the high byte 7 and max is the
    // low byte 0x32 = 50. Replacing only word 7 with 65535 makes the same data invalid.
    const Area a = area_of({34465, 1, 34466, 1, 34467, 1, 1842, 21992});
    EXPECT_TRUE(a.isvalid());
    EXPECT_FALSE(a.isempty());
    EXPECT_EQ(a.start_count(), 100001u);
    EXPECT_EQ(a.time_count(), 100002u);
    EXPECT_EQ(a.flash_count(), 100003u);
    EXPECT_EQ(a.min_temp(), 7);
    EXPECT_EQ(a.max_temp(), 50);
    EXPECT_EQ(a.crc(), 21992);
    EXPECT_FALSE(area_of({34465, 1, 34466, 1, 34467, 1, 1842, 65535}).isvalid());
}

TEST(Area, EmptyZeroAndNegativeTemperatures) {
    // Erased memory (all 0xFFFF) counts as empty and not valid.
    const Area erased = area_of({65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535});
    EXPECT_TRUE(erased.isempty());
    EXPECT_FALSE(erased.isvalid());
    // 65280 = 0xFF00, and the high byte read as signed gives a min of -1.
    const Area a = area_of({0, 0, 0, 0, 0, 0, 65280, 0});
    EXPECT_EQ(a.min_temp(), -1);
    EXPECT_EQ(a.max_temp(), 0);
    Area unread;
    // An area that failed to read is neither empty nor valid.
    unread.read_error = true;
    EXPECT_FALSE(unread.isempty());
    EXPECT_FALSE(unread.isvalid());
}

TEST(ReadAreas, SixteenPacketsAndAFailedOneMarksItsEightAreas) {
    ScriptedLink bus;
    devices::ZeDAD dev(bus.link.get());
    ScopedLog log;
    // Packet 3 gets no reply. Each other word holds p * 64 + i, so area k starts at k * 8 and
    // failures are easy to place.
    for (int p = 0; p < 16; ++p) {
        if (p == 3) {
            bus.line->silence();
            continue;
        }
        std::vector<std::uint16_t> words(64);
        for (int i = 0; i < 64; ++i) words[i] = static_cast<std::uint16_t>(p * 64 + i);
        bus.line->reply(read_reply(1, words));
    }
    const auto areas = devices::read_areas(dev);
    ASSERT_EQ(areas.size(), 128u);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(bus.writes().at(p).bytes, read_request(1, 4096 + 64 * p, 64));
    for (int k = 0; k < 128; ++k) {
        // Packet 3 holds areas 3 * 8 = 24 through 31.
        const bool failed = k >= 24 && k < 32;
        EXPECT_EQ(areas[k].read_error, failed) << k;
        EXPECT_EQ(areas[k].data[0], failed ? 0 : k * 8) << k;
        EXPECT_EQ(areas[k].data[7], failed ? 0 : k * 8 + 7) << k;
    }
    EXPECT_EQ(log->messages(logging::ERROR),
              (std::vector<std::string>{"Modbus read registers fail for paquet 3: Empty frame"}));
}

// With nothing queued every packet fails, giving 128 flagged areas and one logged error per
// packet.
TEST(ReadAreas, AllPacketsFailing) {
    ScriptedLink bus;
    devices::ZeDAD dev(bus.link.get());
    ScopedLog log;
    const auto areas = devices::read_areas(dev);
    for (const auto& a : areas) EXPECT_TRUE(a.read_error);
    EXPECT_EQ(log->messages(logging::ERROR).size(), 16u);
}

}  // namespace
