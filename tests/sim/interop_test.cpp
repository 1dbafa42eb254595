// Independent masters talk to the simulator: libmodbus in-process, mbpoll
// and the project's flashsvc as separate programs.
#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <cstdlib>

#include "linked_sim.h"
#include "process.h"

using sim_test::pty_key;

namespace {

// Wraps a libmodbus RTU context at 19200 baud, even parity, 8 data bits and 1 stop bit, aimed at
// slave 1 with a 500 ms response timeout. connected() tells whether modbus_connect succeeded. The
// destructor closes and frees the context either way.
class LibModbus {
public:
    explicit LibModbus(const std::string& path) : ctx_(modbus_new_rtu(path.c_str(), 19200, 'E', 8, 1)) {
        modbus_set_slave(ctx_, 1);
        modbus_set_response_timeout(ctx_, 0, 500000);
        connected_ = modbus_connect(ctx_) == 0;
    }
    ~LibModbus() {
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    // Hands the raw context to the libmodbus calls in the tests.
    modbus_t* operator*() const { return ctx_; }
    bool connected() const { return connected_; }

    // Coil write with any data word (UNLOCK sends the key), through the raw interface.
    bool write_coil_word(int coil, std::uint16_t word) {
        // Builds a function 5 frame with the coil and the word big-endian; for example, the key
        // 0x2468 becomes 0x24, 0x68. libmodbus's own coil write sends only 0xFF00 or 0x0000, and
        // modbus_send_raw_request adds the CRC.
        std::uint8_t request[] = {1,
                                  5,
                                  static_cast<std::uint8_t>(coil >> 8),
                                  static_cast<std::uint8_t>(coil),
                                  static_cast<std::uint8_t>(word >> 8),
                                  static_cast<std::uint8_t>(word)};
        if (modbus_send_raw_request(ctx_, request, sizeof request) < 0) return false;
        std::uint8_t reply[MODBUS_RTU_MAX_ADU_LENGTH];
        int n = modbus_receive_confirmation(ctx_, reply);
        // A reply longer than one byte whose function byte lacks the 0x80 exception bit counts as
        // accepted.
        return n > 1 && !(reply[1] & 0x80);
    }

private:
    modbus_t* ctx_;
    bool connected_ = false;
};

}  // namespace

TEST(Interop, LibmodbusReadsWritesAndIsRefusedWhileLocked) {
    sim::Simulator simulator(sim_test::sim_options());
    simulator.start();
    LibModbus mb(simulator.slave_path());
    ASSERT_TRUE(mb.connected());

    std::uint16_t supervision[50] = {};
    // Fifty words from 256 cover 256 to 305, so register 263 is index 7 and 265 is index 9. Only
    // the low byte of 265 is checked.
    ASSERT_EQ(modbus_read_registers(*mb, 256, 50, supervision), 50) << modbus_strerror(errno);
    EXPECT_EQ(supervision[263 - 256], 1224);
    EXPECT_EQ(supervision[265 - 256] & 0xFF, 1);

    // While locked, the simulator answers with an illegal-function exception, which libmodbus
    // reports through errno as EMBXILFUN.
    EXPECT_EQ(modbus_write_register(*mb, 0, 4242), -1);  // SERIAL: no right while locked
    EXPECT_EQ(errno, EMBXILFUN);
    // The XOR flips only the low byte: 0x2468 ^ 0x00FF = 0x2497, a near-miss key that must still
    // be refused.
    EXPECT_FALSE(mb.write_coil_word(0, pty_key ^ 0x00FF));  // wrong key: refused
    EXPECT_FALSE(simulator.unlocked());

    ASSERT_TRUE(mb.write_coil_word(0, pty_key));
    EXPECT_TRUE(simulator.unlocked());
    ASSERT_EQ(modbus_write_register(*mb, 0, 4242), 1) << modbus_strerror(errno);
    const std::uint16_t table[3] = {1500, 120, 1800};
    // Three words from register 1024 are written; the simulator's current table holds the second
    // one, 120, at index 1.
    ASSERT_EQ(modbus_write_registers(*mb, 1024, 3, table), 3) << modbus_strerror(errno);
    std::uint16_t serial = 0;
    ASSERT_EQ(modbus_read_registers(*mb, 0, 1, &serial), 1);
    EXPECT_EQ(serial, 4242);
    EXPECT_EQ(simulator.current_table().at(1), 120);

    // Writing 0 to coil 0 locks the device again, so the same register write is refused once more.
    ASSERT_EQ(modbus_write_bit(*mb, 0, FALSE), 1);  // LOCK
    EXPECT_FALSE(simulator.unlocked());
    EXPECT_EQ(modbus_write_register(*mb, 0, 1), -1);

    std::uint8_t id[64] = {};
    // The answer is the identity text followed by one 0xFF byte, so the text is the first n - 1
    // bytes.
    int n = modbus_report_slave_id(*mb, sizeof id, id);
    ASSERT_GT(n, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), static_cast<std::size_t>(n - 1)), "ZeDAD 2.00");
    EXPECT_EQ(id[n - 1], 0xFF);
}

TEST(Interop, MbpollReadsAndWritesAfterUnlock) {
    // The test is skipped, not failed, where mbpoll is not installed.
    if (std::system("command -v mbpoll >/dev/null 2>&1") != 0) GTEST_SKIP() << "mbpoll is not installed";
    sim::Simulator simulator(sim_test::sim_options());
    simulator.start();
    const std::string port = simulator.slave_path();
    // Values to write come after the port.
    auto mbpoll = [&](std::vector<std::string> args, std::vector<std::string> values = {}) {
        // The fixed flags set RTU mode, slave 1, 19200 baud and even parity to match the
        // simulator. The test's own flags follow, then the port.
        std::vector<std::string> all = {"mbpoll", "-m", "rtu", "-a", "1",  "-b", "19200", "-P",
                                        "even",   "-t", "4",   "-0", "-1", "-o", "1"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(port);
        all.insert(all.end(), values.begin(), values.end());
        return sim_test::run(all);
    };
    auto read = mbpoll({"-r", "263", "-c", "2"});
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_NE(read.output.find("[263]: \t1224"), std::string::npos) << read.output;

    // A value after the port makes mbpoll write. While locked, the simulator answers "Illegal
    // function" and register 0 keeps its value.
    auto refused = mbpoll({"-r", "0"}, {"4242"});
    EXPECT_NE(refused.output.find("Illegal function"), std::string::npos) << refused.output;
    EXPECT_NE(simulator.settings().at(0), 4242);

    {
        // Unlocks through the program's own link. The unlock outlasts this connection, which ends
        // with the block before mbpoll opens the port.
        trov_modbus::Modbus link(std::nullopt, 19200, sim_test::link_timeout);
        link.open(port);
        link.write_single_coil(1, 0, "KEY", pty_key);
    }
    auto written = mbpoll({"-r", "0"}, {"4242"});
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(simulator.settings().at(0), 4242) << written.output;
}

TEST(Interop, FlashsvcReadsIdentifiesAndWrites) {
    sim::Simulator simulator(sim_test::sim_options());
    simulator.start();
    auto flashsvc = [&](std::vector<std::string> args) {
        // Each call runs flashsvc as a separate process on the simulator's port with a 0.5 s
        // timeout.
        std::vector<std::string> all = {FLASHSVC_PATH, "--port", simulator.slave_path(), "--timeout", "0.5"};
        all.insert(all.end(), args.begin(), args.end());
        return sim_test::run(all);
    };
    auto read = flashsvc({"read", "263"});
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_NE(read.output.find("[1224]"), std::string::npos) << read.output;
    // The identification answer must carry the vendor name and the revision 2.00.
    auto id = flashsvc({"id", "2"});
    EXPECT_NE(id.output.find("'VendorName': 'TROVIK'"), std::string::npos) << id.output;
    EXPECT_NE(id.output.find("'MajorMinorRevision': '2.00'"), std::string::npos) << id.output;
    auto refused = flashsvc({"write", "0", "4242"});
    // A write before unlocking must end with status 1.
    EXPECT_EQ(refused.status, 1) << refused.output;
    // The key goes as decimal text: 0x2468 = 9320.
    auto unlock = flashsvc({"coil", "0", "key:" + std::to_string(pty_key)});
    EXPECT_EQ(unlock.status, 0) << unlock.output;
    auto written = flashsvc({"write", "0", "4242"});
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(flashsvc({"read", "0"}).output.find("[4242]") != std::string::npos, true);
}

TEST(Interop, LibmodbusAndMbpollReadTheSimulatedRiZE2) {
    auto options = sim_test::sim_options();
    options.kind = "rize2";
    options.ht_start_time = std::chrono::milliseconds(0);
    sim::Simulator simulator(options);
    simulator.start();
    {
        LibModbus mb(simulator.slave_path());
        ASSERT_TRUE(mb.connected());
        std::uint16_t supervision[68] = {};
        // 68 words from 256 reach 323. Registers 265 and 268 are indexes 9 and 12, and both read
        // 1226 on this kind.
        ASSERT_EQ(modbus_read_registers(*mb, 256, 68, supervision), 68) << modbus_strerror(errno);
        EXPECT_EQ(supervision[265 - 256], 1226) << "HT_SW_ID";
        EXPECT_EQ(supervision[268 - 256], 1226) << "BT_SW_ID";
        std::uint16_t ftime[64] = {};
        // Reads 64 words from 1024 + 448 = 1472 and compares entry 31 with entry 0.
        ASSERT_EQ(modbus_read_registers(*mb, 1024 + 448, 64, ftime), 64) << modbus_strerror(errno);
        EXPECT_LT(ftime[31], ftime[0]) << "a higher voltage needs a shorter flash for the same energy";
    }
    if (std::system("command -v mbpoll >/dev/null 2>&1") != 0) GTEST_SKIP() << "mbpoll is not installed";
    auto read = sim_test::run({"mbpoll", "-m", "rtu", "-a", "1", "-b", "19200", "-P", "even", "-t",
                               "4",      "-0", "-1",  "-o", "1", "-r", "268",   "-c", "1",    simulator.slave_path()});
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_NE(read.output.find("[268]: \t1226"), std::string::npos) << read.output;
}

// The Ri-ZE 1.x answers with both identities; the Morvane with its one
// identity, and a read of the flash-time area it lacks is refused.
TEST(Interop, LibmodbusAndMbpollReadTheSimulatedRiZE1AndMorvane) {
    // Per kind, this gives where the identity sits, how many supervision words are read and what
    // level 0 holds in the energy table.
    struct Case {
        const char* kind;
        int identity_register;
        int supervision_words;
        std::uint16_t level_0_energy;  // 5 J in the kind's unit: J/100 or J
    };
    // 500 and 5 are both 5 J: in J/100 for rize1 and in J for morvane.
    for (const Case& c : {Case{"rize1", 268, 56, 500}, Case{"morvane", 268, 56, 5}}) {
        SCOPED_TRACE(c.kind);
        auto options = sim_test::sim_options();
        options.kind = c.kind;
        options.ht_start_time = std::chrono::milliseconds(0);
        sim::Simulator simulator(options);
        simulator.start();
        {
            LibModbus mb(simulator.slave_path());
            ASSERT_TRUE(mb.connected());
            // Sized for 56 words, which is the supervision_words of both cases.
            std::uint16_t supervision[56] = {};
            ASSERT_EQ(modbus_read_registers(*mb, 256, c.supervision_words, supervision), c.supervision_words)
                << modbus_strerror(errno);
            EXPECT_EQ(supervision[c.identity_register - 256], 1224);
            std::uint16_t energy[64] = {};
            ASSERT_EQ(modbus_read_registers(*mb, 2048, 64, energy), 64) << modbus_strerror(errno);
            EXPECT_EQ(energy[0], c.level_0_energy) << "5 J at level 0";
            std::uint16_t ftime[1] = {};
            const bool has_ftime = std::string(c.kind) == "rize1";
            // Register 1024 must answer on rize1 and be refused on morvane.
            EXPECT_EQ(modbus_read_registers(*mb, 1024, 1, ftime) == 1, has_ftime);
        }
        // Uses continue rather than GTEST_SKIP, so the libmodbus checks of the later kind still
        // run when mbpoll is missing.
        if (std::system("command -v mbpoll >/dev/null 2>&1") != 0) continue;
        auto read =
            sim_test::run({"mbpoll", "-m", "rtu", "-a", "1", "-b", "19200", "-P", "even", "-t",
                           "4",      "-0", "-1",  "-o", "1", "-r", "268",   "-c", "1",    simulator.slave_path()});
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_NE(read.output.find("[268]: \t1224"), std::string::npos) << read.output;
    }
}
