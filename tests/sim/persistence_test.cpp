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

struct StateFile {
    StateFile() : path(fs::temp_directory_path() / ("flashsim-state-" + std::to_string(::getpid()) + ".json")) {
        fs::remove(path);
    }
    ~StateFile() { fs::remove(path); }
    sim::Options options() const {
        auto o = sim_test::sim_options();
        o.state_file = path.string();
        return o;
    }
    void write(const std::string& text) const { std::ofstream(path) << text; }
    std::string read() const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path path;
};

}  // namespace

TEST(Persistence, SavedContentAndProgramSurviveARestartOfTheSimulator) {
    StateFile state;
    const auto lines = sim::make_firmware_hex(400, 0x4000, 3);
    std::uint16_t unsaved_before = 0;
    {
        LinkedSim s(state.options());
        devices::ZeDAD device(&s.link, 1, sim_test::pty_key);
        device.set_sleep(sim_test::short_sleep);
        unsaved_before = static_cast<std::uint16_t>(device.get("FTIME[1]"));
        device.execute_cmd("UNLOCK", sim_test::pty_key);
        device.set("FTIME[0]", 777);
        device.set("SERIAL", 9001);
        device.execute_cmd("SAVE_SETTINGS");
        device.set("FTIME[1]", 555);  // never saved
        device.write_access(std::vector<long>(16, 0xFFFF));
        device.execute_cmd("SAVE_ACCESS");
        device.bt_program(lines, "normal");
        device.execute_cmd("APP");
    }
    ASSERT_TRUE(fs::exists(state.path));
    LinkedSim s(state.options());
    auto settings = s.sim.settings();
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
        device.execute_cmd("ERASE_NVPM");
    }
    LinkedSim s(state.options());
    EXPECT_TRUE(s.sim.in_bootloader());
    EXPECT_EQ(s.link.read_register(1, 263), 2248);
}

TEST(Persistence, DamagedStateFilesAreRefusedAndLeftAlone) {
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
        try {
            sim::Simulator simulator(state.options());
            ADD_FAILURE() << "accepted";
        } catch (const core::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("is corrupt"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(state.path.string()), std::string::npos);
        }
        EXPECT_EQ(state.read(), text);
    }
}

TEST(Persistence, WordsOutOfRangeAreCorruptNotTruncated) {
    StateFile state;
    {
        sim::Simulator simulator(state.options());
        simulator.start();
    }
    std::string text = state.read();
    auto at = text.find("\"settings\"");
    ASSERT_NE(at, std::string::npos);
    auto first_digit = text.find_first_of("0123456789", at);
    text.insert(first_digit, "7000");  // 2301 becomes 70002301
    state.write(text);
    EXPECT_THROW(sim::Simulator{state.options()}, core::ValueError);
}
