// A traffic recording of the program's own driver talking to the simulator
// over a real pty: every frame with its verdict, never the unlock key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "devices/zedad_device.h"
#include "linked_sim.h"
#include "trov_modbus/traffic_recorder.h"

namespace fs = std::filesystem;

namespace {

// The fields are columns 2, 4 and 5 of the six per line.
struct Row {
    std::string direction, bytes, verdict;
};

// Columns after the two time columns; no field of these rows is quoted.
std::vector<Row> read_rows(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);  // header
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream fields_in(line);
        // getline drops an empty last field, so a line ending in a comma gets an empty field added
        // back. That gives TX rows an empty verdict and keeps the count at six.
        for (std::string f; std::getline(fields_in, f, ',');) fields.push_back(f);
        if (line.back() == ',') fields.emplace_back();
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() == 6) rows.push_back({fields[2], fields[4], fields[5]});
    }
    return rows;
}

// The word is formatted as two upper-case, two-digit hex bytes, matching the byte column; 0x04C8
// gives "04 C8".
std::string hex(std::uint16_t word) {
    std::ostringstream out;
    out << std::uppercase << std::hex << std::setfill('0') << std::setw(2) << (word >> 8) << ' ' << std::setw(2)
        << (word & 0xFF);
    return out.str();
}

}  // namespace

// The recorder is fed through the link's traffic tap. UNLOCK, a read, a read with a bad CRC
// injected, and LOCK give four TX/RX pairs. The eight rows show that the failed read produced a
// single pair.
TEST(TrafficRecording, HoldsEveryFrameOfAReadAndNeverTheUnlockKey) {
    // The process id in the name keeps concurrent runs from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("sim-traffic-" + std::to_string(::getpid()) + ".csv");
    sim_test::LinkedSim s;
    trov_modbus::TrafficRecorder recorder(file);
    s.link.set_traffic_tap([&](const trov_modbus::Feedback& f) { recorder.record(f); });
    devices::ZeDAD device(&s.link, 1, sim_test::pty_key);

    device.execute_cmd("UNLOCK", sim_test::pty_key);
    const auto words = s.link.read_registers(1, 256, 4);
    s.sim.inject({.kind = sim::FaultKind::bad_crc});
    EXPECT_THROW(s.link.read_registers(1, 256, 4), trov_modbus::InvalidResponseError);
    device.execute_cmd("LOCK");

    const auto rows = read_rows(file);
    ASSERT_EQ(rows.size(), 8u);
    // The first 11 characters are the first four bytes. The remaining four bytes, the value and
    // the CRC, appear only as **.
    const std::string unlock_head = rows[0].bytes.substr(0, 11);
    EXPECT_EQ(rows[0].direction + " " + rows[0].bytes, "TX " + unlock_head + " ** ** ** **");
    // The reply to a coil write repeats the request bytes, so it is masked the same way.
    EXPECT_EQ(rows[1].direction + " " + rows[1].bytes + " " + rows[1].verdict,
              "RX " + unlock_head + " ** ** ** ** Frame_OK");

    // The expected reply prefix is address, function 3, byte count 8, and the four words read. The
    // CRC is left out of the comparison.
    std::string reply = "01 03 08";
    for (std::uint16_t w : words) reply += " " + hex(w);
    EXPECT_EQ(rows[2].direction + " " + rows[2].bytes, "TX 01 03 01 00 00 04 45 F5");
    EXPECT_EQ(rows[3].direction + " " + rows[3].verdict, "RX Frame_OK");
    EXPECT_EQ(rows[3].bytes.substr(0, reply.size()), reply);
    EXPECT_EQ(rows[4].direction, "TX");
    EXPECT_EQ(rows[5].direction + " " + rows[5].verdict, "RX CRC_error");
    EXPECT_EQ(rows[6].direction, "TX");
    EXPECT_EQ(rows[7].verdict, "Frame_OK");

    // Each TX row is searched for the key in the same hex form; npos means it is absent.
    for (const Row& row : rows) {
        if (row.direction != "TX") continue;
        EXPECT_EQ(row.bytes.find(hex(sim_test::pty_key)), std::string::npos) << row.bytes;
    }
    fs::remove(file);
}
