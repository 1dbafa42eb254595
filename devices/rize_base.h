// What both Ri-ZE generations share beyond the tube family: the flash-time
// table and the second processor (HT), programmed through the first one's
// bootloader.
#pragma once
#include <string>
#include <vector>

#include "devices/tube_device.h"

namespace devices {

class RiZEBase : public TubeDevice {
public:
    using TubeDevice::TubeDevice;

    // Exactly ftime_size (512) values, else "table length error" and nothing
    // is sent; eight writes of 64 words from ftime_base_addr, in order. A
    // failed block stops the writing; the blocks before it stay written.
    // Neither unlocks nor saves.
    void write_ftime_table(const std::vector<long>& table);

    // Enters BT's bootloader, always with the driver's own key.
    void invoke_bootloader(double timeout = 3.0) { Device::invoke_bootloader(std::nullopt, timeout); }

    // Checks the whole file first (as bt_program), enters BT's bootloader,
    // starts HT and brings it into its bootloader, erases HT's program and
    // transfers every record to HT_HEX_LINE_ADDR, optionally at
    // PROG_BAUDRATE. A failure at high speed leaves the link at PROG_BAUDRATE.
    void ht_program(const std::vector<std::string>& hex_lines, const std::string& speed = "normal",
                    const ProgressFn& progress = {});
    // Writes the lines to HT's record register as they are ("Programming....", "Prog DONE").
    void ht_write(const std::vector<std::string>& hex_lines);

private:
    void bring_ht_to_bootloader();
};

}  // namespace devices
