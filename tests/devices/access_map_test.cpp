/*
 * Checks the right-bit numbering of devices::AccessMap for a default Layout, and the bitmap
 * helpers grant and granted. Under that layout, registers 0 to 127 take bits 0 to 127 and coils 0
 * to 63 take bits 128 to 191. The ftime and energy tables then take bits 192 and 193, within 16
 * words of 16 bits.
 */
#include "devices/access_map.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace {

using devices::AccessMap;
using devices::Cmd;

TEST(AccessMap, RightBitsOfRegistersCommandsAndTables) {
    const AccessMap map{devices::Layout{}};
    const struct {
        long address;
        std::optional<int> bit;
    } registers[] = {{0, 0}, {68, 68}, {127, 127}, {128, std::nullopt}, {256, std::nullopt}, {-1, std::nullopt}};
    for (const auto& r : registers) EXPECT_EQ(map.register_bit(r.address), r.bit) << r.address;

    // Coil c has bit 128 + c; coils from 64 on (commands outside the managed
    // range) have none, rather than falling on the table rights.
    const struct {
        int coil;
        std::optional<int> bit;
    } commands[] = {{0, 128}, {3, 131}, {63, 191}, {64, std::nullopt}, {69, std::nullopt}};
    for (const auto& c : commands) EXPECT_EQ(map.command_bit(Cmd("X", "x", c.coil, "ON")), c.bit) << c.coil;

    EXPECT_EQ(map.ftime_table_bit(), 192);
    EXPECT_EQ(map.energy_table_bit(), 193);
    EXPECT_EQ(map.words(), 16);
}

TEST(AccessMap, BitmapBitsAreWordMajorLowBitFirst) {
    std::vector<std::uint16_t> bitmap(16, 0);
    devices::grant(bitmap, 131);
    devices::grant(bitmap, 0);
    // Bit b lives in word b / 16 at position b % 16. Bit 131 is therefore word 8, bit 3, hence
    // 0x0008.
    EXPECT_EQ(bitmap[8], 0x0008);
    EXPECT_EQ(bitmap[0], 0x0001);
    EXPECT_TRUE(devices::granted(bitmap, 131));
    EXPECT_FALSE(devices::granted(bitmap, 132));
    devices::grant(bitmap, 131, false);
    EXPECT_EQ(bitmap[8], 0);
    // Past the end of the bitmap, granted answers false while grant throws.
    EXPECT_FALSE(devices::granted(bitmap, 256)) << "beyond the bitmap nothing is granted";
    EXPECT_THROW(devices::grant(bitmap, 256), core::ValueError);
}

}  // namespace
