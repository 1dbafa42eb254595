// With a state file, what the device saved is there again in the next run;
// a damaged state file is refused and left as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/errors.h"
#include "devices/zedad_device.h"
#include "linked_sim.h"
#include "sim/hex_record.h"

using sim_test::LinkedSim;
namespace fs = std::filesystem;

namespace {

// Each test gets its own state file in the system temp directory, named with the process id. The
// file is removed when the object is built and again when it is destroyed, so a file left by an
// earlier test is never loaded as saved state. Tests that build one StateFile after another, as
// the loop in the damaged-files test does, reuse the same path safely.
struct StateFile {
    StateFile() : path(fs::temp_directory_path() / ("flashsim-state-" + std::to_string(::getpid()) + ".json")) {
        fs::remove(path);
    }
    ~StateFile() { fs::remove(path); }
    // These are the shared simulator options with the state file set to this path, so every
    // simulator built from them loads from this file and saves to it.
    sim::Options options() const {
        auto o = sim_test::sim_options();
        o.state_file = path.string();
        return o;
    }
    // Replaces the whole file with exactly `text`, adding no newline, so read() can later be
    // compared with it byte for byte.
    void write(const std::string& text) const { std::ofstream(path) << text; }
    std::string read() const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path path;
};

}  // namespace

// The first run sits in its own scope, so its LinkedSim is destroyed before the file-exists check
// and before the second run loads the file.
TEST(Persistence, SavedContentAndProgramSurviveARestartOfTheSimulator) {
    StateFile state;
    const auto lines = sim::make_firmware_hex(400, 0x4000, 3);
    std::uint16_t unsaved_before = 0;
    {
        LinkedSim s(state.options());
        devices::ZeDAD device(&s.link, 1, sim_test::pty_key);
        device.set_sleep(sim_test::short_sleep);
        // The value is read before any change. Because FTIME[1] is set only after the last
        // SAVE_SETTINGS, this value, and not 555, is what the next run must show.
        unsaved_before = static_cast<std::uint16_t>(device.get("FTIME[1]"));
        device.execute_cmd("UNLOCK", sim_test::pty_key);
        device.set("FTIME[0]", 777);
        device.set("SERIAL", 9001);
        device.execute_cmd("SAVE_SETTINGS");
        device.set("FTIME[1]", 555);  // never saved
        // Sixteen words of 0xFFFF. After SAVE_ACCESS they must come back unchanged from
        // access_bitmap() in the second run.
        device.write_access(std::vector<long>(16, 0xFFFF));
        device.execute_cmd("SAVE_ACCESS");
        // The device is programmed and then left with APP, so the saved state is a valid program
        // outside the bootloader, which the final check expects.
        device.bt_program(lines, "normal");
        device.execute_cmd("APP");
    }
    ASSERT_TRUE(fs::exists(state.path));
    LinkedSim s(state.options());
    auto settings = s.sim.settings();
    // Going by these checks, SERIAL is settings word 0, FTIME[0] is word 20 and FTIME[1] is word
    // 21.
    EXPECT_EQ(settings.at(20), 777);
    EXPECT_EQ(settings.at(0), 9001);
    EXPECT_EQ(settings.at(21), unsaved_before);
    EXPECT_EQ(s.sim.access_bitmap(), std::vector<std::uint16_t>(16, 0xFFFF));
    EXPECT_EQ(s.sim.program_image(), sim::image_from_hex_lines(lines));
    EXPECT_FALSE(s.sim.in_bootloader());
}

TEST(Persistence, AnErasedDeviceStartsInItsBootloaderNextTime) {
    StateFile state;
    {
        LinkedSim s(state.options());
        devices::ZeDAD device(&s.link, 1, sim_test::pty_key);
        device.set_sleep(sim_test::short_sleep);
        device.invoke_bootloader(std::nullopt, 1.0);
        // The device enters its bootloader and then erases its program before the run ends. The
        // next run must therefore start in the bootloader instead of the application.
        device.execute_cmd("ERASE_NVPM");
    }
    LinkedSim s(state.options());
    EXPECT_TRUE(s.sim.in_bootloader());
    EXPECT_EQ(s.link.read_register(1, 263), 2248);
}

TEST(Persistence, DamagedStateFilesAreRefusedAndLeftAlone) {
    // The damaged texts are: unparsable JSON, a zedad record with no arrays, a record of another
    // kind, and a zedad record holding 3 settings. The accepted first-format file below carries
    // 128 settings.
    const char* damaged[] = {
        "{ not json",
        R"({"version": 1, "kind": "zedad"})",
        R"({"version": 1, "kind": "rize", "settings": []})",
        R"({"version": 1, "kind": "zedad", "settings": [1, 2, 3], "access": [], "current_table": [],
            "counter_areas": [], "image": [], "image_valid": true})",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        StateFile state;
        state.write(text);
        // Only core::ValueError is caught. A constructor that returns reports "accepted", and any
        // other exception type fails the test.
        try {
            sim::Simulator simulator(state.options());
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("is corrupt"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(state.path.string()), std::string::npos);
        }
        // The refused file must still hold exactly the text written, so loading neither rewrote it
        // nor removed it.
        EXPECT_EQ(state.read(), text);
    }
}

TEST(Persistence, WordsOutOfRangeAreCorruptNotTruncated) {
    StateFile state;
    {
        // A real simulator is started once so that the file holds a genuine saved state to damage.
        sim::Simulator simulator(state.options());
        simulator.start();
    }
    std::string text = state.read();
    auto at = text.find("\"settings\"");
    ASSERT_NE(at, std::string::npos);
    // The search starts at the "settings" key, so the first digit found is the start of that
    // array's first word.
    auto first_digit = text.find_first_of("0123456789", at);
    text.insert(first_digit, "7000");  // 2301 becomes 70002301
    state.write(text);
    // 70002301 is far above 65535. Loading must refuse the file with ValueError instead of keeping
    // only the low 16 bits.
    EXPECT_THROW(sim::Simulator{state.options()}, core::ValueError);
}

TEST(Persistence, StateFilesOfTheFirstFormatAreStillRead) {
    StateFile state;
    std::string areas;
    // The file is built by hand: 1024 counter-area words of 65535, 128 settings that are all 0
    // except word 48, which is 1, and a current table of 36 entries, 100 to 135.
    for (int i = 0; i < 1024; ++i) areas += (i ? ", " : "") + std::string("65535");
    std::string settings;
    for (int i = 0; i < 128; ++i) settings += (i ? ", " : "") + std::to_string(i == 48 ? 1 : 0);
    std::string table;
    for (int i = 0; i < 36; ++i) table += (i ? ", " : "") + std::to_string(100 + i);
    state.write(R"({"version": 1, "kind": "zedad", "settings": [)" + settings +
                R"(], "access": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "current_table": [)" + table +
                R"(], "counter_areas": [)" + areas +
                R"(], "image_valid": true, "image": [{"address": 4096, "data": "0A0B0C"}]})");
    sim::Simulator simulator(state.options());
    EXPECT_EQ(simulator.saved_current_table().at(35), 135);
    // An image block is a start address plus hex bytes, one per address. "0A0B0C" at 4096 becomes
    // 4096→10, 4097→11 and 4098→12.
    EXPECT_EQ(simulator.program_image(), (sim::ProgramImage{{4096, 10}, {4097, 11}, {4098, 12}}));
    EXPECT_TRUE(simulator.program_valid());
}

TEST(Persistence, BothTablesAndBothProgramsOfARiZESurvive) {
    StateFile state;
    auto options = state.options();
    options.kind = "rize2";
    // All three HT delays are zero, so the relay steps finish without waiting.
    options.ht_start_time = options.ht_switch_time = options.ht_record_time = std::chrono::milliseconds(0);
    const auto ht = sim::make_firmware_hex(300, 0x2000, 5);
    {
        LinkedSim s(options);
        s.link.write_single_coil(1, 0, "KEY", sim_test::pty_key);
        // Going by the checks below, table index 500 of "ftime" sits at register 1024+500, and
        // index 63 of "energy" sits at 2048+63.
        s.link.write_registers(1, 1024 + 500, std::vector<long>{4321});
        s.link.write_registers(1, 2048 + 63, std::vector<long>{1234});
        s.link.write_single_coil(1, 12, "ON");  // SAVE_TABLES
        s.link.write_single_coil(1, 16, "ON");  // BOOTLOADER
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.link.write_single_coil(1, 18, "ON");                                  // START_HT
        s.link.write_single_coil(1, 48, "ON");                                  // HT_BOOTLOADER
        s.link.write_single_coil(1, 49, "ON", std::nullopt, {.timeout = 3.0});  // HT_ERASE_NVPM
        // Each hex line is sent the way the driver sends it. The leading character is skipped and
        // hex pairs are parsed into bytes. An odd byte count gets a 0 pad. Pairs are then packed
        // high byte first, so bytes 0x10 and 0x20 become word 0x1020. Each record is written to
        // register 61441.
        for (const auto& line : ht) {
            std::vector<std::uint16_t> words;
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 1; i + 1 < line.size(); i += 2)
                bytes.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
            if (bytes.size() % 2) bytes.push_back(0);
            for (std::size_t i = 0; i < bytes.size(); i += 2) words.push_back(bytes[i] << 8 | bytes[i + 1]);
            s.link.write_registers(1, 61441, words);
        }
    }
    sim::Simulator simulator(options);
    EXPECT_EQ(simulator.saved_table("ftime").at(500), 4321);
    EXPECT_EQ(simulator.saved_table("energy").at(63), 1234);
    EXPECT_EQ(simulator.program_image(sim::Processor::ht), sim::image_from_hex_lines(ht));
    EXPECT_TRUE(simulator.program_valid(sim::Processor::ht));
    EXPECT_TRUE(simulator.program_valid(sim::Processor::bt));

    // A Ze-DAD's file is not a Ri-ZE's.
    auto zedad = state.options();
    // The saved file is now a rize2 state, so a simulator of the default kind must refuse it.
    EXPECT_THROW(sim::Simulator{zedad}, core::ValueError);
}
