// Backups of the simulated devices (Ze-DAD and the flash-tube kinds): restored by their
// settings loaders onto a device fresh from the factory, refused reads, and
// what reaches the disk.
#include "procedures/backup.h"
#include "devices/zedad_map.h"
#include "devices/rize_map.h"
#include "devices/rize1_map.h"
#include "devices/mv_map.h"

#include "configs/json_file.h"
#include "configs/sign_tool.h"
#include "devices/access_map.h"
#include "devices/mv_device.h"
#include "devices/rize_device.h"
#include "devices/rize_device_1x.h"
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

// The fixed day every backup here is dated with, so the folder and file names the tests expect are
// known in advance.
constexpr std::chrono::year_month_day backup_day{std::chrono::year{2025}, std::chrono::March, std::chrono::day{7}};
// The serial set on the serviced device; it shows up as "SN 4321" in every backup folder and file
// name.
constexpr std::uint16_t device_serial = 4321;

// Function codes of the requests the simulator received, from its trace.
class RequestTrace {
public:
    // Only trace lines that begin with "rx " are counted. For each one, the two characters at
    // offset 6 are parsed as hexadecimal, so "03" is recorded as 3. The lambda captures this, so
    // the RequestTrace must outlive any simulator that still calls the sink.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            if (line.rfind("rx ", 0) != 0) return;
            std::lock_guard lock(mutex_);
            functions_.push_back(std::stoi(line.substr(6, 2), nullptr, 16));
        };
    }
    // Returns a copy taken under the lock, so the caller can iterate it while the sink keeps
    // appending.
    std::vector<int> functions() const {
        std::lock_guard lock(mutex_);
        return functions_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        functions_.clear();
    }

private:
    // Mutable so that the const functions() can lock it. Every read, append and clear goes through
    // this lock.
    mutable std::mutex mutex_;
    std::vector<int> functions_;
};

// The member names of a file, in file order.
std::vector<std::string> members(const fs::path& file) {
    const configs::Json object = configs::read_json_file(file.string());
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items()) names.push_back(name);
    return names;
}

// Adds a backups folder inside the base fixture's temporary directory and a request trace. Tests
// call start_serviced_device (or start_device) before they back anything up.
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
        // The trace sink is attached only to this device, so requests sent later to a fresh device
        // are not recorded.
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
        // Right r is bit r % 16 of word r / 16. So this sets right 16 and clears right 20, and the
        // next two lines grant rights 140 and 192.
        bitmap[1] = static_cast<std::uint16_t>((bitmap[1] | 1u << 0) & ~(1u << 4));
        bitmap[8] |= 1u << 12;
        bitmap[12] |= 1u << 0;
        // The whole bitmap is written back from register 512 upwards; the refused-read test names
        // 512 to 527 as the access rights.
        for (std::size_t w = 0; w < bitmap.size(); ++w)
            simulator().set_holding_register(static_cast<std::uint16_t>(512 + w), bitmap[w]);
        // Fills the 36 current-table registers 1024 to 1059 with 100 + 7 * i, from 100 up to 345.
        // This makes them differ from a factory table.
        for (std::uint16_t i = 0; i < 36; ++i) simulator().set_holding_register(1024 + i, 100 + 7 * i);
        // Clears the setup writes from the trace, so it then holds only the backup's own requests.
        trace.clear();
    }

    procedures::Backup backup() { return procedures::backup_device(device(), parent.string(), {backup_day}); }

    // Names are sorted so that comparisons do not depend on the order the directory lists them in.
    std::vector<fs::path> entries(const fs::path& folder) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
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
    // The folder name is built from the kind name, the serial and the day.
    EXPECT_EQ(b.folder, (parent / "Ze-DAD SN 4321 2025-03-07").string());
    EXPECT_EQ(entries(b.folder),
              (std::vector<fs::path>{"Ze-DAD Access - SN 4321 2025-03-07.json", "Ze-DAD CT - SN 4321 2025-03-07.json",
                                     "Ze-DAD Settings - SN 4321 2025-03-07.json"}));
    EXPECT_TRUE(log->has(logging::INFO, "Backup written to " + b.folder));
    // Reads only, and the device never unlocked.
    EXPECT_FALSE(trace.functions().empty());
    // Function code 3 is the Modbus read of holding registers. Any write, including an unlock,
    // would add a different code.
    for (const int function : trace.functions()) EXPECT_EQ(function, 3);
    std::ostringstream out, err;
    // A return of 0 means every written file passed the signature check.
    EXPECT_EQ(configs::verify_files(b.files, out, err), 0) << out.str() << err.str();

    // A replacement straight from the factory, with its own identity.
    start_device();
    simulator().set_holding_register(address_of("SERIAL"), 99);
    // 25 * 256 + 11 = 6411. It only has to differ from the serviced device's date code.
    simulator().set_holding_register(address_of("DATE_CODE"), 25 * 256 + 11);
    procedures::SettingsLoader loader(device(), procedures::loader_shape(devices::zedad_kind()));
    ASSERT_TRUE(loader.open_directory(b.folder).outcome);
    ASSERT_TRUE(loader.write_all().outcome);

    // The loader keeps the target's own SERIAL, DATE_CODE and address preset. Every other setting
    // must equal the serviced device's.
    std::vector<std::uint16_t> expected = settings;
    expected[address_of("SERIAL")] = 99;
    expected[address_of("DATE_CODE")] = 25 * 256 + 11;
    expected[address_of("MODBUS ADD PRESET")] = static_cast<std::uint16_t>(simulator().address());
    // The saved_ copies are compared, so this also checks that the loader saved what it wrote, not
    // just that it wrote it.
    EXPECT_EQ(simulator().saved_settings(), expected);
    EXPECT_EQ(simulator().saved_access_bitmap(), bitmap);
    EXPECT_EQ(simulator().saved_current_table(), table);
}

TEST_F(BackupTest, FilesHoldTheMembersOfTheExampleFilesInTheirOrder) {
    start_serviced_device();
    const procedures::Backup b = backup();
    ASSERT_TRUE(b.outcome) << b.outcome.message();

    // backup_device returns the files in the order settings, access rights, current table. Here
    // they are paired with the example file of the same part.
    for (const auto& [kind, file] :
         {std::pair{"Settings", b.files.at(0)}, {"Access", b.files.at(1)}, {"CT", b.files.at(2)}}) {
        std::vector<std::string> expected =
            members(fs::path(EXAMPLES_DIR) / "zedad" / (std::string("Ze-DAD ") + kind + " - example.json"));
        EXPECT_EQ(members(file), expected) << kind;
        // The editors' layout: what they would write for the same members.
        const std::string text = configs::read_text_file(file);
        EXPECT_EQ(text, configs::editor_text(configs::read_json_file(file))) << kind;
        // The file opens with a brace, a newline and four spaces of indentation before the first
        // member name.
        EXPECT_EQ(text.substr(0, 7), "{\n    \"") << kind;
    }
}

// The nth request of the backup is refused or never answered.
struct ReadFault {
    // 1-based position of the faulted request among the backup's reads. 8 is the first read after
    // the seven settings reads.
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
        // These silent entries are queued ahead of the real fault. The trace check below expects
        // exactly c.request reads: the first n - 1 are answered and the nth meets the fault.
        if (c.request > 1)
            simulator().inject({.kind = sim::FaultKind::silent, .count = c.request - 1, .probability = 0});
        simulator().inject({.kind = c.fault, .count = 1, .exception_code = 2});
        trace.clear();

        const procedures::Backup b = backup();

        EXPECT_FALSE(b.outcome);
        // rfind with position 0 checks that the message starts with the expected prefix. The
        // detail after the colon depends on the fault kind.
        EXPECT_EQ(b.outcome.message().rfind(c.message, 0), 0u) << b.outcome.message();
        EXPECT_TRUE(log->has(logging::ERROR, "Backup failed: " + b.outcome.message()));
        // No folder is created before every read has succeeded, so a failure leaves the parent
        // folder empty.
        EXPECT_TRUE(b.folder.empty());
        EXPECT_TRUE(entries(parent).empty());
        // The backup stops at the failed read. For request 9 that is seven settings reads, one
        // rights read and the refused table read.
        EXPECT_EQ(trace.functions(), std::vector<int>(static_cast<std::size_t>(c.request), 3));
    }
}

TEST_F(BackupTest, AFolderItCannotWriteInIsRefusedBeforeAnythingIsSent) {
    start_serviced_device();
    const fs::path file = parent / "a file";
    configs::write_text_file(file.string(), "x");
    // One path does not exist and the other is a regular file. Both must be refused, and the
    // message must quote the path.
    for (const fs::path& where : {parent / "missing", file}) {
        const procedures::Backup b = procedures::backup_device(device(), where.string(), {backup_day});
        EXPECT_FALSE(b.outcome);
        EXPECT_NE(b.outcome.message().find("'" + where.string() + "'"), std::string::npos) << b.outcome.message();
    }
    // The destination is checked before any request goes to the device.
    EXPECT_TRUE(trace.functions().empty());
    EXPECT_EQ(entries(parent), std::vector<fs::path>{"a file"});
}

TEST_F(BackupTest, AccessFileNamesEveryRightTheBitmapHolds) {
    start_device();
    const auto tables = procedures::kind_table_rights(device().kind());
    std::vector<std::uint16_t> bitmap(16, 0);
    // Right 4 (word 0, bit 4).
    bitmap[0] = 1u << 4;   // no register at address 4
    // Right 128 (word 8, bit 0).
    bitmap[8] = 1u << 0;   // coil 0: UNLOCK and LOCK
    bitmap[12] = 1u << 0;  // the current table
    // Right 13 * 16 + 2 = 210. Together with right 4, these are the set bits that no member of the
    // file names.
    bitmap[13] = 1u << 2;  // nothing

    const configs::Json access = procedures::access_object(device(), tables, bitmap);

    for (const auto& [member, value] : access.items()) {
        const bool granted = member == "UNLOCK_ACCESS" || member == "LOCK_ACCESS" || member == "CURRENT_TABLE_ACCESS";
        // Every member not listed in granted must read 0, including the ones for rights the bitmap
        // does not set.
        EXPECT_EQ(value, granted ? 1 : 0) << member;
    }
    EXPECT_EQ(procedures::unnamed_rights(device(), tables, bitmap), (std::vector<int>{4, 210}));
}

// The flash-tube kinds: their settings, rights and tables, restored with
// their own loaders (files found below the chosen folder, one SAVE_TABLES).
struct TubeKind {
    const char* sim_kind;
    const char* name;     // as the names of its files begin
    const char* example;  // its example files: EXAMPLES_DIR/{example} Settings - example.json...
    // A factory that builds the kind's driver on the test's link at the simulator's address.
    std::unique_ptr<devices::Device> (*driver)(trov_modbus::Modbus* link, int address);
    const devices::DeviceKind& (*kind)();
    // Also fixes the order of the table files that follow Settings and Access: "ftime" becomes an
    // FT file and "energy" an ET file.
    std::vector<const char*> tables;  // the simulator's names, in file order
};

template <typename Driver>
std::unique_ptr<devices::Device> make_driver(trov_modbus::Modbus* link, int address) {
    return std::make_unique<Driver>(link, address, procedures_test::test_key);
}

// clang-format off
const TubeKind tube_kinds[] = {
    {"rize2", "Ri-ZE 2.x", "rize2/Ri-ZE", make_driver<devices::rize_device::RiZE>, devices::rize2_kind, {"ftime", "energy"}},
    {"rize1", "Ri-ZE 1.x", "rize1/Ri-ZE", make_driver<devices::rize_device_1x::RiZE>, devices::rize1_kind, {"ftime", "energy"}},
    // No flash-time table, but its rights file names that table's right.
    {"morvane", "Morvane", "morvane/Morvane", make_driver<devices::MV>, devices::mv_kind, {"energy"}},
};
// clang-format on

class TubeBackupTest : public ::testing::TestWithParam<TubeKind> {
protected:
    void SetUp() override {
        char name[] = "/tmp/backup_tube_XXXXXX";
        // mkdtemp replaces the X's in place, which is why name is a writable array and not a
        // string literal.
        ASSERT_NE(mkdtemp(name), nullptr);
        temp_dir = name;
    }
    void TearDown() override {
        // The device holds a raw pointer to the link, and the link talks to the simulator's slave
        // path. They are released in that order.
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
        o.kind = GetParam().sim_kind;
        o.factory_key = procedures_test::test_key;
        // The shortened restart and HT times keep the restore step quick. The sleep set below is
        // capped at 0.02 s for the same reason.
        o.restart_time = std::chrono::milliseconds(5);
        o.ht_start_time = std::chrono::milliseconds(20);
        o.ht_switch_time = std::chrono::milliseconds(20);
        o.trace = std::move(trace);
        sim = std::make_unique<sim::Simulator>(o);
        sim->start();
        link = std::make_unique<trov_modbus::Modbus>(sim->slave_path(), 19200, 0.3);
        dev = GetParam().driver(link.get(), sim->address());
        dev->set_sleep([](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(std::min(s, 0.02))); });
    }
    std::uint16_t address_of(const std::string& name) const {
        // The address comes from the driver's own register map, so each kind can place the same
        // name at a different address.
        return static_cast<std::uint16_t>(dev->find_register(name).address);
    }
    // Writes the words to consecutive holding registers, starting at first.
    void set_words(long first, const std::vector<std::uint16_t>& words) {
        for (std::size_t i = 0; i < words.size(); ++i)
            sim->set_holding_register(static_cast<std::uint16_t>(first + static_cast<long>(i)), words[i]);
    }

    fs::path temp_dir;
    devices_test::ScopedLog log;
    RequestTrace trace;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<trov_modbus::Modbus> link;
    std::unique_ptr<devices::Device> dev;
};

TEST_P(TubeBackupTest, RestoredOntoAFreshDeviceItHoldsWhatTheServicedOneHeld) {
    const TubeKind& kind = GetParam();
    start_device(trace.sink());
    sim->set_holding_register(address_of("SERIAL"), device_serial);
    sim->set_holding_register(address_of("FTIME_PRESET"), 300);
    // Rights: a register's and every table right the kind's files name
    // granted, the Morvane's flash-time table right included.
    const devices::AccessMap rights(*dev);
    std::vector<std::uint16_t> bitmap = sim->access_bitmap();
    // All three kinds get the flash-time table right bit, including the Morvane, which keeps no
    // such table. The register_bit result is dereferenced, so FTIME_PRESET must have a right bit.
    for (const int bit :
         {*rights.register_bit(address_of("FTIME_PRESET")), rights.ftime_table_bit(), rights.energy_table_bit()})
        bitmap[static_cast<std::size_t>(bit / 16)] |= static_cast<std::uint16_t>(1u << (bit % 16));
    set_words(dev->access_base_addr, bitmap);
    // 512 flash-time words, set to 40 + i, and 16 energy rows of four words. The first word of a
    // row is 500 * (j + 1), so 2000 for row 3.
    std::vector<std::uint16_t> ftime(512), energy(64);
    for (std::size_t i = 0; i < ftime.size(); ++i) ftime[i] = static_cast<std::uint16_t>(40 + i);
    for (std::size_t j = 0; j < 16; ++j)
        for (const auto& [k, v] : {std::pair{0, 500 * (j + 1)}, {1, 100}, {2, 80}, {3, 150}})
            energy[4 * j + static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(v);
    // Only the tables the kind keeps are filled, at the base each table shape computes for this
    // driver.
    for (const std::string table : kind.tables)
        set_words(
            table == "ftime" ? procedures::ftime_table_shape().base(*dev) : procedures::energy_table_shape().base(*dev),
            table == "ftime" ? ftime : energy);
    // The expected values are captured before the backup, and trace.clear drops the setup writes
    // from the trace.
    const std::vector<std::uint16_t> settings = sim->settings();
    const std::vector<std::uint16_t> saved_rights = sim->access_bitmap();
    std::vector<std::vector<std::uint16_t>> tables;
    for (const char* table : kind.tables) tables.push_back(sim->table(table));
    trace.clear();

    const fs::path parent = temp_dir / "backups";
    fs::create_directory(parent);
    const procedures::Backup b = procedures::backup_device(*dev, parent.string(), {backup_day});

    ASSERT_TRUE(b.outcome) << b.outcome.message();
    // The file name parts in the order backup_device returns the files: Settings, Access, then one
    // FT or ET part per table.
    std::vector<std::string> parts = {"Settings - ", "Access - "};
    for (const std::string table : kind.tables) parts.push_back(table == "ftime" ? "FT - " : "ET - ");
    std::vector<std::string> expected_files;
    for (const std::string& part : parts)
        expected_files.push_back(b.folder + "/" + kind.name + " " + part + "SN 4321 2025-03-07.json");
    EXPECT_EQ(b.files, expected_files);
    // The members of the kind's example files, in their order.
    for (std::size_t f = 0; f < b.files.size() && f < parts.size(); ++f)
        EXPECT_EQ(members(b.files[f]),
                  members(fs::path(EXAMPLES_DIR) / (std::string(kind.example) + " " + parts[f] + "example.json")))
            << parts[f];
    EXPECT_TRUE(log->messages(logging::WARNING).empty());
    EXPECT_FALSE(trace.functions().empty());
    for (const int function : trace.functions()) EXPECT_EQ(function, 3);
    std::ostringstream out, err;
    EXPECT_EQ(configs::verify_files(b.files, out, err), 0) << out.str() << err.str();

    // The fresh device has no trace sink; only the saved state is checked from here on.
    start_device();
    sim->set_holding_register(address_of("SERIAL"), 99);
    procedures::SettingsLoader loader(*dev, procedures::loader_shape(kind.kind()));
    ASSERT_TRUE(loader.open_directory(b.folder).outcome);
    ASSERT_TRUE(loader.write_all().outcome);
    // Nothing of the files was skipped as missing or refused.
    EXPECT_TRUE(log->messages(logging::WARNING).empty()) << log->messages(logging::WARNING).front();

    std::vector<std::uint16_t> expected = settings;
    // SERIAL and DATE_CODE are read from the fresh device, which keeps its own identity after the
    // restore.
    for (const char* own : {"SERIAL", "DATE_CODE"}) expected[address_of(own)] = sim->settings()[address_of(own)];
    expected[address_of("MODBUS ADD PRESET")] = static_cast<std::uint16_t>(sim->address());
    EXPECT_EQ(sim->saved_settings(), expected);
    EXPECT_EQ(sim->saved_access_bitmap(), saved_rights);
    for (std::size_t t = 0; t < tables.size(); ++t)
        EXPECT_EQ(sim->saved_table(kind.tables[t]), tables[t]) << kind.tables[t];
}

INSTANTIATE_TEST_SUITE_P(Kinds, TubeBackupTest, ::testing::ValuesIn(tube_kinds),
                         [](const ::testing::TestParamInfo<TubeKind>& info) {
                             // Each instance is named after its simulator kind, such as rize2.
                             return std::string(info.param.sim_kind);
                         });

}  // namespace
