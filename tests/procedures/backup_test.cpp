// Backups of the simulated devices (Ze-DAD, Ri-ZE 2.x): restored by their
// settings loaders onto a device fresh from the factory, refused reads, and
// what reaches the disk.
#include "procedures/backup.h"

#include "configs/json_file.h"
#include "configs/sign_tool.h"
#include "devices/access_map.h"
#include "devices/rize_device.h"
#include "procedures/backup_files.h"
#include "procedures/settings_loader.h"
#include "tests/procedures/sim_device.h"

#include <mutex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using configs::FileKind;
using procedures_test::SimDeviceTest;

constexpr std::chrono::year_month_day backup_day{std::chrono::year{2025}, std::chrono::March, std::chrono::day{7}};
constexpr std::uint16_t device_serial = 4321;

// Function codes of the requests the simulator received, from its trace.
class RequestTrace {
public:
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            if (line.rfind("rx ", 0) != 0) return;
            std::lock_guard lock(mutex_);
            functions_.push_back(std::stoi(line.substr(6, 2), nullptr, 16));
        };
    }
    std::vector<int> functions() const {
        std::lock_guard lock(mutex_);
        return functions_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        functions_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> functions_;
};

class BackupTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        parent = temp_dir / "backups";
        fs::create_directory(parent);
    }

    // A device whose settings, rights and current table are no longer the
    // factory's.
    void start_serviced_device() {
        sim::Options options;
        options.trace = trace.sink();
        start_device(options);
        simulator().set_holding_register(address_of("SERIAL"), device_serial);
        simulator().set_holding_register(address_of("FTIME[2]"), 777);
        simulator().set_holding_register(address_of("LED_CURRENT[1]"), 12345);
        simulator().set_holding_register(address_of("INPUTS_CONF"), 0x0A05);
        // Rights: TARGET_VOLT. granted, FTIME[0] withdrawn, SAVE_TABLES and
        // the current table granted.
        std::vector<std::uint16_t> bitmap = simulator().access_bitmap();
        bitmap[1] = static_cast<std::uint16_t>((bitmap[1] | 1u << 0) & ~(1u << 4));
        bitmap[8] |= 1u << 12;
        bitmap[12] |= 1u << 0;
        for (std::size_t w = 0; w < bitmap.size(); ++w)
            simulator().set_holding_register(static_cast<std::uint16_t>(512 + w), bitmap[w]);
        for (std::uint16_t i = 0; i < 36; ++i) simulator().set_holding_register(1024 + i, 100 + 7 * i);
        trace.clear();
    }

    procedures::Backup backup() { return procedures::backup_device(device(), parent.string(), {backup_day}); }

    std::vector<fs::path> entries(const fs::path& folder) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The member names of a file, in file order.
    static std::vector<std::string> members(const fs::path& file) {
        const configs::Json object = configs::read_json_file(file.string());
        std::vector<std::string> names;
        for (const auto& [name, value] : object.items()) names.push_back(name);
        return names;
    }

    RequestTrace trace;
    fs::path parent;
};

TEST_F(BackupTest, RestoredOntoAFreshDeviceItHoldsWhatTheServicedOneHeld) {
    start_serviced_device();
    const std::vector<std::uint16_t> settings = simulator().settings();
    const std::vector<std::uint16_t> bitmap = simulator().access_bitmap();
    const std::vector<std::uint16_t> table = simulator().current_table();

    const procedures::Backup b = backup();

    ASSERT_TRUE(b.outcome) << b.outcome.message();
    EXPECT_EQ(b.folder, (parent / "Ze-DAD SN 4321 2025-03-07").string());
    EXPECT_EQ(entries(b.folder), (std::vector<fs::path>{"Ze-DAD Access - SN 4321 2025-03-07.json",
                                                        "Ze-DAD CT - SN 4321 2025-03-07.json",
                                                        "Ze-DAD Settings - SN 4321 2025-03-07.json"}));
    EXPECT_TRUE(log->has(logging::INFO, "Backup written to " + b.folder));
    // Reads only, and the device never unlocked.
    EXPECT_FALSE(trace.functions().empty());
    for (const int function : trace.functions()) EXPECT_EQ(function, 3);
    std::ostringstream out, err;
    EXPECT_EQ(configs::verify_files(b.files, out, err), 0) << out.str() << err.str();

    // A replacement straight from the factory, with its own identity.
    start_device();
    simulator().set_holding_register(address_of("SERIAL"), 99);
    simulator().set_holding_register(address_of("DATE_CODE"), 25 * 256 + 11);
    procedures::SettingsLoader loader(device(), procedures::led_loader_shape());
    ASSERT_TRUE(loader.open_directory(b.folder).outcome);
    ASSERT_TRUE(loader.write_all().outcome);

    std::vector<std::uint16_t> expected = settings;
    expected[address_of("SERIAL")] = 99;
    expected[address_of("DATE_CODE")] = 25 * 256 + 11;
    expected[address_of("MODBUS ADD PRESET")] = static_cast<std::uint16_t>(simulator().address());
    EXPECT_EQ(simulator().saved_settings(), expected);
    EXPECT_EQ(simulator().saved_access_bitmap(), bitmap);
    EXPECT_EQ(simulator().saved_current_table(), table);
}

TEST_F(BackupTest, FilesHoldTheMembersOfTheExampleFilesInTheirOrder) {
    start_serviced_device();
    const procedures::Backup b = backup();
    ASSERT_TRUE(b.outcome) << b.outcome.message();

    for (const auto& [kind, file] : {std::pair{"Settings", b.files.at(0)}, {"Access", b.files.at(1)}, {"CT", b.files.at(2)}}) {
        std::vector<std::string> expected = members(
            fs::path(EXAMPLES_DIR) / "zedad" / (std::string("Ze-DAD ") + kind + " - example.json"));
        EXPECT_EQ(members(file), expected) << kind;
        // The editors' layout: what they would write for the same members.
        const std::string text = configs::read_text_file(file);
        EXPECT_EQ(text, configs::editor_text(configs::read_json_file(file))) << kind;
        EXPECT_EQ(text.substr(0, 7), "{\n    \"") << kind;
    }
}

// The nth request of the backup is refused or never answered.
struct ReadFault {
    int request;
    sim::FaultKind fault;
    const char* message;
};

TEST_F(BackupTest, AFailedReadLeavesNoFolderAndNamesTheRead) {
    // The Ze-DAD's settings take seven requests, then the rights, then the table.
    const ReadFault cases[] = {
        {1, sim::FaultKind::silent, "Failed to read the settings (registers 0 to 3): "},
        {3, sim::FaultKind::exception, "Failed to read the settings (registers 10 to 12): "},
        {8, sim::FaultKind::exception, "Failed to read the access rights (registers 512 to 527): "},
        {9, sim::FaultKind::exception, "Failed to read the current table (registers 1024 to 1059): "},
    };
    start_serviced_device();
    for (const ReadFault& c : cases) {
        SCOPED_TRACE(c.message);
        simulator().clear_faults();
        if (c.request > 1) simulator().inject({.kind = sim::FaultKind::silent, .count = c.request - 1, .probability = 0});
        simulator().inject({.kind = c.fault, .count = 1, .exception_code = 2});
        trace.clear();

        const procedures::Backup b = backup();

        EXPECT_FALSE(b.outcome);
        EXPECT_EQ(b.outcome.message().rfind(c.message, 0), 0u) << b.outcome.message();
        EXPECT_TRUE(log->has(logging::ERROR, "Backup failed: " + b.outcome.message()));
        EXPECT_TRUE(b.folder.empty());
        EXPECT_TRUE(entries(parent).empty());
        EXPECT_EQ(trace.functions(), std::vector<int>(static_cast<std::size_t>(c.request), 3));
    }
}

TEST_F(BackupTest, AFolderItCannotWriteInIsRefusedBeforeAnythingIsSent) {
    start_serviced_device();
    const fs::path file = parent / "a file";
    configs::write_text_file(file.string(), "x");
    for (const fs::path& where : {parent / "missing", file}) {
        const procedures::Backup b = procedures::backup_device(device(), where.string(), {backup_day});
        EXPECT_FALSE(b.outcome);
        EXPECT_NE(b.outcome.message().find("'" + where.string() + "'"), std::string::npos) << b.outcome.message();
    }
    EXPECT_TRUE(trace.functions().empty());
    EXPECT_EQ(entries(parent), std::vector<fs::path>{"a file"});
}

TEST_F(BackupTest, AccessFileNamesEveryRightTheBitmapHolds) {
    start_device();
    const auto tables = procedures::kind_tables(device().kind());
    std::vector<std::uint16_t> bitmap(16, 0);
    bitmap[0] = 1u << 4;    // no register at address 4
    bitmap[8] = 1u << 0;    // coil 0: UNLOCK and LOCK
    bitmap[12] = 1u << 0;   // the current table
    bitmap[13] = 1u << 2;   // nothing

    const configs::Json access = procedures::access_object(device(), tables, bitmap);

    for (const auto& [member, value] : access.items()) {
        const bool granted = member == "UNLOCK_ACCESS" || member == "LOCK_ACCESS" || member == "CURRENT_TABLE_ACCESS";
        EXPECT_EQ(value, granted ? 1 : 0) << member;
    }
    EXPECT_EQ(procedures::unnamed_rights(device(), tables, bitmap), (std::vector<int>{4, 210}));
}

// The Ri-ZE 2.x: its settings, rights and both tables, restored with its
// own loader (four files found below the chosen folder, one SAVE_TABLES).
class RiZEBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/backup_rize_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        temp_dir = name;
    }
    void TearDown() override {
        dev.reset();
        link.reset();
        sim.reset();
        fs::remove_all(temp_dir);
    }

    void start_device(std::function<void(const std::string&)> trace = {}) {
        dev.reset();
        link.reset();
        sim.reset();
        sim::Options o;
        o.kind = "rize2";
        o.factory_key = procedures_test::test_key;
        o.restart_time = std::chrono::milliseconds(5);
        o.ht_start_time = std::chrono::milliseconds(20);
        o.ht_switch_time = std::chrono::milliseconds(20);
        o.trace = std::move(trace);
        sim = std::make_unique<sim::Simulator>(o);
        sim->start();
        link = std::make_unique<trov_modbus::Modbus>(sim->slave_path(), 19200, 0.3);
        dev = std::make_unique<devices::rize_device::RiZE>(link.get(), sim->address(), procedures_test::test_key);
        dev->set_sleep([](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.02))); });
    }
    std::uint16_t address_of(const std::string& name) const {
        return static_cast<std::uint16_t>(dev->find_register(name).address);
    }

    fs::path temp_dir;
    devices_test::ScopedLog log;
    RequestTrace trace;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::rize_device::RiZE> dev;
};

TEST_F(RiZEBackupTest, RestoredOntoAFreshDeviceItHoldsWhatTheServicedOneHeld) {
    start_device(trace.sink());
    sim->set_holding_register(address_of("SERIAL"), device_serial);
    sim->set_holding_register(address_of("FTIME_PRESET"), 300);
    sim->set_holding_register(address_of("INPUTS_CONF"), 0x0005);
    const devices::AccessMap rights(*dev);
    std::vector<std::uint16_t> bitmap = sim->access_bitmap();
    for (const int bit : {*rights.register_bit(address_of("FTIME_PRESET")), rights.ftime_table_bit(),
                          rights.energy_table_bit()})
        bitmap[static_cast<std::size_t>(bit / 16)] |= static_cast<std::uint16_t>(1u << (bit % 16));
    for (std::size_t w = 0; w < bitmap.size(); ++w)
        sim->set_holding_register(static_cast<std::uint16_t>(dev->access_base_addr + static_cast<long>(w)), bitmap[w]);
    const long ftime_base = procedures::ftime_table_shape().base(*dev);
    const long energy_base = procedures::energy_table_shape().base(*dev);
    for (std::uint16_t i = 0; i < 512; ++i) sim->set_holding_register(static_cast<std::uint16_t>(ftime_base + i), 40 + i);
    for (std::uint16_t j = 0; j < 16; ++j)
        for (const auto& [k, v] : {std::pair{0, 500 * (j + 1)}, {1, 100}, {2, 80}, {3, 150}})
            sim->set_holding_register(static_cast<std::uint16_t>(energy_base + 4 * j + k), static_cast<std::uint16_t>(v));
    const std::vector<std::uint16_t> settings = sim->settings();
    const std::vector<std::uint16_t> saved_rights = sim->access_bitmap();
    const std::vector<std::uint16_t> ftime = sim->table("ftime");
    const std::vector<std::uint16_t> energy = sim->table("energy");
    trace.clear();

    const fs::path parent = temp_dir / "backups";
    fs::create_directory(parent);
    const procedures::Backup b = procedures::backup_device(*dev, parent.string(), {backup_day});

    ASSERT_TRUE(b.outcome) << b.outcome.message();
    EXPECT_EQ(b.files, (std::vector<std::string>{
                           b.folder + "/Ri-ZE 2.x Settings - SN 4321 2025-03-07.json",
                           b.folder + "/Ri-ZE 2.x Access - SN 4321 2025-03-07.json",
                           b.folder + "/Ri-ZE 2.x FT - SN 4321 2025-03-07.json",
                           b.folder + "/Ri-ZE 2.x ET - SN 4321 2025-03-07.json"}));
    for (const int function : trace.functions()) EXPECT_EQ(function, 3);
    std::ostringstream out, err;
    EXPECT_EQ(configs::verify_files(b.files, out, err), 0) << out.str() << err.str();

    start_device();
    sim->set_holding_register(address_of("SERIAL"), 99);
    procedures::SettingsLoader loader(*dev, procedures::ip_loader_shape());
    ASSERT_TRUE(loader.open_directory(b.folder).outcome);
    ASSERT_TRUE(loader.write_all().outcome);

    std::vector<std::uint16_t> expected = settings;
    for (const char* own : {"SERIAL", "DATE_CODE"}) expected[address_of(own)] = sim->settings()[address_of(own)];
    expected[address_of("MODBUS ADD PRESET")] = static_cast<std::uint16_t>(sim->address());
    EXPECT_EQ(sim->saved_settings(), expected);
    EXPECT_EQ(sim->saved_access_bitmap(), saved_rights);
    EXPECT_EQ(sim->saved_table("ftime"), ftime);
    EXPECT_EQ(sim->saved_table("energy"), energy);
}

}  // namespace
