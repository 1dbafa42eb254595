// A complete firmware transfer by the program's own driver leaves in the
// simulated device exactly the image the HEX file describes.
#include <gtest/gtest.h>

#include <thread>

#include "devices/zedad_device.h"
#include "linked_sim.h"
#include "sim/hex_record.h"

using sim_test::LinkedSim;

namespace {

using sim_test::short_sleep;

// Runs a whole transfer through the ZeDAD driver at address 1 with the simulator's key. The
// simulator must still be in its bootloader and SW_ID must contain "Boot". Only after the APP
// command and a pause does SW_ID read "ZeDAD 2.00".
void program(LinkedSim& s, const std::vector<std::string>& lines, const std::string& speed) {
    devices::ZeDAD device(&s.link, 1, sim_test::pty_key);
    // Caps each driver pause at 0.05 s, which is ample for the 5 ms restart that sim_options sets.
    device.set_sleep(short_sleep);
    device.bt_program(lines, speed);
    EXPECT_TRUE(s.sim.in_bootloader());
    EXPECT_NE(device.get_str("SW_ID").find("Boot"), std::string::npos);
    device.execute_cmd("APP");
    short_sleep(0.05);
    EXPECT_EQ(device.get_str("SW_ID"), "ZeDAD 2.00");
}

}  // namespace

TEST(Firmware, TransferLeavesTheImageTheHexFileDescribes) {
    for (const char* speed : {"normal", "high_speed"}) {
        SCOPED_TRACE(speed);
        LinkedSim s;
        // Crosses a 64 KiB boundary, so extended address records are needed.
        auto lines = sim::make_firmware_hex(3000, 0x1F800, 7);
        program(s, lines, speed);
        auto image = s.sim.program_image();
        EXPECT_EQ(image, sim::image_from_hex_lines(lines));
        // 3000 bytes from 0x1F800 end at 0x203B7, past 0x20000. The first key of the map is the
        // lowest address.
        EXPECT_EQ(image.size(), 3000u);
        EXPECT_EQ(image.begin()->first, 0x1F800u);
        EXPECT_TRUE(s.sim.program_valid());
        // This is checked after both speeds, so a high_speed transfer must leave both ends back at
        // 19200 baud.
        EXPECT_EQ(s.link.baudrate(), 19200);
        EXPECT_EQ(s.sim.baudrate(), 19200);
    }
}

TEST(Firmware, ImageBuiltFromAHandWrittenFile) {
    // The lines end in LF, CRLF and nothing, so the parser must accept all three. The first
    // checksum is 0xF9, the two's complement of 02+00+00+04+00+01 = 07.
    const std::vector<std::string> lines = {
        ":020000040001F9\n",
        ":10000000000102030405060708090A0B0C0D0E0F78\r\n",
        ":00000001FF",
    };
    sim::ProgramImage expected;
    // The type 04 record sets the upper address bits to 0x0001. The 16 bytes at offset 0 therefore
    // land at 0x10000 to 0x1000F, holding the values 0 to 15.
    for (std::uint32_t i = 0; i < 16; ++i) expected[0x10000 + i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(sim::image_from_hex_lines(lines), expected);
    LinkedSim s;
    program(s, lines, "normal");
    EXPECT_EQ(s.sim.program_image(), expected);
}

TEST(Firmware, TransferWorksOnALinePacedLikeARealOne) {
    auto options = sim_test::sim_options();
    options.wire_timing = true;
    for (const char* speed : {"normal", "high_speed"}) {
        SCOPED_TRACE(speed);
        LinkedSim s(options);
        auto supervision = s.link.read_registers(1, 256, 50);
        // Index 7 of the 50 words read from 256 is register 263.
        EXPECT_EQ(supervision.at(7), 1224);
        auto lines = sim::make_firmware_hex(256, 0x800, 11);
        program(s, lines, speed);
        EXPECT_EQ(s.sim.program_image(), sim::image_from_hex_lines(lines));
    }
}
