// What the program's own link decoders, driver and counter-area model read
// from the simulator: its formats are the ones they expect.
#include <gtest/gtest.h>

#include "devices/nvm_model.h"
#include "devices/zedad_device.h"
#include "linked_sim.h"

using sim_test::LinkedSim;

namespace {

// Gives the object's text, or "" when the key is missing or holds a value that is not a string, so
// a missing object fails an equality check instead of throwing.
std::string text_of(const trov_modbus::DeviceIdentification& id, const std::string& key) {
    auto value = id.find(key);
    return value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : "";
}

}  // namespace

TEST(ProgramView, IdentificationAndDiagnosticsDecode) {
    LinkedSim s;
    // The arguments are unit, read code and object id. Code 1 (basic) must give exactly three
    // objects. Code 4 (individual) with object 1 must give only that one.
    auto basic = s.link.read_device_id(1, 1, 0);
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->size(), 3u);
    EXPECT_EQ(text_of(*basic, "VendorName"), "TROVIK");
    EXPECT_EQ(text_of(*basic, "MajorMinorRevision"), "2.00");
    auto regular = s.link.read_device_id(1, 2, 0);
    ASSERT_TRUE(regular);
    EXPECT_FALSE(text_of(*regular, "ProductName").empty());
    auto one = s.link.read_device_id(1, 4, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ(text_of(*one, "ProductCode"), "ZE-DAD");

    auto server = s.link.report_server_id(1);
    EXPECT_EQ(server.server_id, "ZeDAD 2.00");
    EXPECT_EQ(server.run_indicator_status, "ON");

    // Diagnostics subfunction query data must echo the value sent, 83.
    EXPECT_EQ(s.link.query_data(1, 83), 83);
    EXPECT_EQ(s.link.diag_read(1, 14), 6);  // five requests before, this one included
    EXPECT_EQ(s.link.return_diag_register(1), 0);
    s.link.clear_overrun(1);
    auto counter = s.link.get_comm_event_counter(1);
    EXPECT_EQ(counter.status, 0);
    EXPECT_GT(counter.event_count, 0);
    auto log = s.link.get_comm_event_log(1);
    EXPECT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.front(), 0x80);  // this very request, received

    s.link.restart_communication(1);
    EXPECT_EQ(s.link.diag_read(1, 11), 1);  // counters start again
}

TEST(ProgramView, DriverStateAndCounterAreasReadAsTheProgramExpects) {
    LinkedSim s;
    devices::ZeDAD device(&s.link, 1, sim_test::pty_key);
    EXPECT_EQ(device.get_str("SW_ID"), "ZeDAD 2.00");
    EXPECT_EQ(device.get_hwrev(), "E.00");
    EXPECT_EQ(device.get_str("RST_SRC"), "Power ON");
    auto [min_temp, max_temp] = device.get_min_max_temp();
    EXPECT_LE(min_temp, max_temp);
    // After one FLASH, the count must be 1 and a nonzero energy must be recorded.
    device.execute_cmd("FLASH");
    EXPECT_EQ(device.get_flash_count(), 1u);
    EXPECT_GT(device.get_last_flash_energy(), 0u);

    // All 128 counter areas are read. Each area before FIRST_EMPTY_AREA must be valid and each
    // from it onward empty. The last written area must carry the device's current start count.
    auto areas = devices::read_areas(device);
    ASSERT_EQ(areas.size(), 128u);
    const auto first_empty = device.get("FIRST_EMPTY_AREA");
    ASSERT_GT(first_empty, 0u);
    for (std::size_t k = 0; k < areas.size(); ++k) {
        EXPECT_FALSE(areas[k].read_error);
        if (k < first_empty) {
            EXPECT_TRUE(areas[k].isvalid()) << k;
        } else {
            EXPECT_TRUE(areas[k].isempty()) << k;
        }
    }
    EXPECT_EQ(areas[first_empty - 1].start_count(), device.get_start_count());

    device.execute_cmd("UNLOCK", sim_test::pty_key);
    // After CORR_COUNTERS, the last written area must be neither valid nor empty. After the RESET
    // below, the device must report a software reset and one corrected NVM entry.
    device.execute_cmd("CORR_COUNTERS");
    areas = devices::read_areas(device);
    EXPECT_FALSE(areas[first_empty - 1].isvalid());
    EXPECT_FALSE(areas[first_empty - 1].isempty());

    device.execute_cmd("RESET");
    sim_test::short_sleep(0.05);
    EXPECT_EQ(device.get_str("RST_SRC"), "Software");
    EXPECT_EQ(device.get("NVM_CORR_COUNT"), 1u);
}
