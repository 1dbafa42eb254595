/*
 * Tests the Ze-DAD driver on its own against a scripted line. Each test queues the exact reply
 * frames the driver should need, calls one method, and compares the recorded request bytes,
 * timeouts, returned values and error texts. The fixture gives every test a fresh ScriptedLink and
 * a ZeDAD at address 1 with key 0x1234, and sent(i) returns the i-th frame written. Argument and
 * name checks must throw core::ValueError or core::KeyError before any frame leaves. Link failures
 * during commands must arrive as core::IoError with the link error nested.
 */
#include "devices/zedad_device.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "test_support.h"
#include "trov_modbus/errors.h"

namespace {

using namespace devices_test;
using devices::ZeDAD;

class ZeDADTest : public ::testing::Test {
protected:
    ScriptedLink bus;
    ZeDAD dev{bus.link.get(), 1, 0x1234};

    // Throws std::out_of_range when fewer than i + 1 frames were written, which fails the test.
    Bytes sent(size_t i) const { return bus.writes().at(i).bytes; }
};

// Runs f and returns the ValueError text, or "<no error>" when nothing is thrown. Any other
// exception type passes through to the test.
template <typename F>
std::string value_error_of(F&& f) {
    try {
        f();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(ZeDADConstruction, ChecksAddressAndBindsItsRegisters) {
    ScriptedLink bus;
    // Addresses above 247 are refused both in the constructor and in the setter, while 0 is
    // accepted. After a refused set, the old address stays in place.
    EXPECT_EQ(value_error_of([&] { ZeDAD d(bus.link.get(), 248); }), "Modbus address shall be in [0..247]");
    ZeDAD broadcast(bus.link.get(), 0);
    EXPECT_EQ(broadcast.modbus_addr(), 0);
    // The last record is bound to the driver that built it.
    EXPECT_EQ(broadcast.reg_list.back().driver(), &broadcast);
    ZeDAD dev(bus.link.get(), 7);
    EXPECT_EQ(value_error_of([&] { dev.modbus_addr(300); }), "Modbus address shall be in [0..247]");
    EXPECT_EQ(dev.modbus_addr(), 7);
    // The driver holds 43 writable settings and 8 diagnostic counters. The access bits start at
    // 512 and the current table holds 36 words.
    EXPECT_EQ(dev.rw_list.size(), 43u);
    EXPECT_EQ(dev.diag_list.size(), 8u);
    EXPECT_EQ(dev.access_base_addr, 512);
    EXPECT_EQ(dev.current_size, 36);
}

// Each record reads and writes on its own driver's line, also when a later
// driver talks on another one.
TEST(ZeDADConstruction, RegistersUseTheirOwnDriversLink) {
    ScriptedLink first_bus, second_bus;
    ZeDAD first(first_bus.link.get(), 1);
    ZeDAD second(second_bus.link.get(), 2);
    // The first writable record of first is driven directly with address 1.
    const devices::Register& serial = *first.rw_list.front();
    first_bus.line->reply(read_reply(1, {42}));
    EXPECT_EQ(serial.read(1), 42);
    first_bus.line->reply(single_write(1, 6, serial.address, 7));
    serial.write(1, 7);
    // Both frames went to the first line and none went to the second, even though second was built
    // later.
    EXPECT_EQ(first_bus.writes().size(), 2u);
    EXPECT_TRUE(second_bus.writes().empty());
    EXPECT_THROW(serial.write(1, -1), core::ValueError) << "the link checks the value";
}

TEST_F(ZeDADTest, GetAssemblesEachSizeFromOneRequest) {
    // START_COUNT spans two registers from 277 and is read in one request, with the low word
    // first: {1, 2} gives 2 × 65536 + 1 = 131073.
    bus.line->reply(read_reply(1, {1, 2}));
    EXPECT_EQ(dev.get("START_COUNT"), 131073u);
    EXPECT_EQ(sent(0), read_request(1, 277, 2));

    // MIN_TEMP and MAX_TEMP are the high and low bytes of register 276, and each get reads that
    // register again: 0xF60A gives 0xF6 and 0x0A.
    bus.line->reply(read_reply(1, {0xF60A}));
    bus.line->reply(read_reply(1, {0xF60A}));
    EXPECT_EQ(dev.get("MIN_TEMP"), 0xF6u);
    EXPECT_EQ(dev.get("MAX_TEMP"), 0x0Au);
    EXPECT_EQ(sent(1), read_request(1, 276, 1));
    EXPECT_EQ(sent(2), read_request(1, 276, 1));

    bus.line->reply(read_reply(1, {0x1234}));
    EXPECT_EQ(dev.get("SERIAL"), 0x1234u);
    // The one-word SERIAL took one more request, four in all.
    EXPECT_EQ(bus.writes().size(), 4u);
}

TEST_F(ZeDADTest, GetStrShowsTheRecordsFormat) {
    bus.line->reply(read_reply(1, {0xF60A}));
    // As text, MIN_TEMP is signed: 0xF6 is 246, shown as 246 - 256 = -10°C.
    EXPECT_EQ(dev.get_str("MIN_TEMP"), "-10°C");
    bus.line->reply(read_reply(1, {2248}));
    EXPECT_EQ(dev.get_str("SW_ID"), "Boot 2.00");
    bus.line->reply(read_reply(1, {1280}));
    EXPECT_EQ(dev.get_hwrev(), "E.00");
}

TEST_F(ZeDADTest, DiagnosticCounterIsReadWithItsSubfunction) {
    // SRV_MSG is read through function 8, subfunction 14, with data 0, and its value is the echoed
    // data word.
    bus.line->reply(echo_reply(1, 14, 321));
    EXPECT_EQ(dev.get("SRV_MSG"), 321u);
    EXPECT_EQ(sent(0), single_write(1, 8, 14, 0));
    // Diagnostic counters cannot be written through set.
    EXPECT_EQ(value_error_of([&] { dev.set("SRV_MSG", 1); }), "Register SRV_MSG can not be written");
}

TEST_F(ZeDADTest, UnknownNamesAreRefusedWithoutTraffic) {
    // Convenience getters fail with the name of a record this kind lacks. Flags and commands have
    // their own messages and error types.
    EXPECT_EQ(value_error_of([&] { dev.get("NOPE"); }), "Undefined register name NOPE");
    EXPECT_EQ(value_error_of([&] { dev.set("NOPE", 1); }), "Undefined register name NOPE");
    EXPECT_EQ(value_error_of([&] { dev.get_energy_level(); }), "Undefined register name ENERGY_LEVEL");
    EXPECT_EQ(value_error_of([&] { dev.get_ftime(); }), "Undefined register name FTIME");
    EXPECT_EQ(value_error_of([&] { dev.get_flash_tube_count(); }), "Undefined register name TUBE_COUNT");
    EXPECT_EQ(value_error_of([&] { dev.get_flag("NOPE"); }), "Requested flag NOPE not found");
    EXPECT_THROW(dev.execute_cmd("START_HT"), core::KeyError);
    try {
        dev.execute_cmd("START_HT");
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "\"START_HT\" command not found");
    }
    // None of the refused calls sent a frame.
    EXPECT_TRUE(bus.writes().empty());
}

TEST_F(ZeDADTest, SetWritesOneRegisterAtTheRecordsAddress) {
    // set uses function 6 at the record's address, here INT_ERRORS at 259.
    bus.line->reply(single_write(1, 6, 259, 7));
    dev.set("INT_ERRORS", 7);
    EXPECT_EQ(sent(0), single_write(1, 6, 259, 7));
}

TEST_F(ZeDADTest, ExecuteCmdWritesTheCoilWithTheCommandsTimeout) {
    // Each command maps to a coil, a data word and a timeout. UNLOCK sends the key as its data,
    // LOCK and APP send 0, and the others send 0xFF00. The slower saves and erases wait longer, up
    // to 3 s for ERASE_NVPM.
    struct Case {
        const char* name;
        std::optional<long> key;
        long coil;
        long data;
        double timeout;
        // clang-format off
    } cases[] = {
        {"LOCK", std::nullopt, 0, 0, 0.1},        {"UNLOCK", 0x1234, 0, 0x1234, 0.1},
        {"SAVE_SETTINGS", std::nullopt, 5, 0xFF00, 2}, {"SAVE_ACCESS", std::nullopt, 11, 0xFF00, 1},
        {"SAVE_TABLES", std::nullopt, 12, 0xFF00, 0.5}, {"ERASE_NVPM", std::nullopt, 17, 0xFF00, 3},
        {"CLR_COUNTERS", std::nullopt, 20, 0xFF00, 0.2}, {"APP", std::nullopt, 16, 0, 0.1},
    };
    // clang-format on
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Replies are queued one at a time, so frame i belongs to command i.
        bus.line->reply(single_write(1, 5, c.coil, c.data));
        dev.execute_cmd(c.name, c.key);
        EXPECT_EQ(sent(i), single_write(1, 5, c.coil, c.data)) << c.name;
        EXPECT_DOUBLE_EQ(bus.writes().at(i).timeout, c.timeout) << c.name;
    }
}

TEST_F(ZeDADTest, ExecuteCmdWrapsLinkErrorsAndLetsArgumentErrorsThrough) {
    // With no reply, reset fails with an IoError that names the command and nests the link's
    // NoResponseError.
    bus.line->silence();
    try {
        dev.reset();
        FAIL() << "no error";
    } catch (const core::IoError& e) {
        EXPECT_STREQ(e.what(), "Failed to execute RESET command");
        try {
            std::rethrow_if_nested(e);
            FAIL() << "no cause";
        } catch (const trov_modbus::NoResponseError& cause) {
            EXPECT_STREQ(cause.what(), "Empty frame");
        }
    }
    // A missing key is caught before any write, so the frame count does not change.
    const size_t before = bus.writes().size();
    EXPECT_EQ(value_error_of([&] { dev.execute_cmd("UNLOCK"); }), "f_key parameter is missing");
    EXPECT_EQ(bus.writes().size(), before);
}

TEST_F(ZeDADTest, ExecuteCmdLogsSuccessAtDebug) {
    ScopedLog log;
    // FLASH writes coil 4 with 0xFF00, and its success is logged at DEBUG as "FLASH executed".
    bus.line->reply(single_write(1, 5, 4, 0xFF00));
    dev.flash();
    EXPECT_TRUE(log->has(logging::DEBUG, "FLASH executed"));
}

TEST_F(ZeDADTest, TableWritersRefuseWrongLengthsAndSendNothing) {
    // The access bits need exactly 16 words and the current table exactly 36, so lengths of 15,
    // 512 and 35 are all refused.
    EXPECT_EQ(value_error_of([&] { dev.write_access(std::vector<long>(15, 0)); }), "Access bits data size error");
    EXPECT_EQ(value_error_of([&] { dev.write_current_table(std::vector<long>(512, 0)); }), "table length error");
    EXPECT_EQ(value_error_of([&] { dev.write_current_table(std::vector<long>(35, 0)); }), "table length error");
    EXPECT_TRUE(bus.writes().empty());
}

TEST_F(ZeDADTest, TableWritersSendOneBlock) {
    std::vector<long> table(36);
    std::vector<std::uint16_t> words(36);
    for (int i = 0; i < 36; ++i) table[i] = words[i] = static_cast<std::uint16_t>(100 + i);
    // A 36-word table goes out in one function 16 request at 1024. The access bits go out as 16
    // words at 512.
    bus.line->reply(multiple_write_reply(1, 1024, 36));
    dev.write_current_table(table);
    EXPECT_EQ(sent(0), multiple_write_request(1, 1024, words));

    bus.line->reply(multiple_write_reply(1, 512, 16));
    dev.write_access(std::vector<long>(16, 0xFFFF));
    EXPECT_EQ(sent(1), multiple_write_request(1, 512, std::vector<std::uint16_t>(16, 0xFFFF)));
}

TEST_F(ZeDADTest, WriteSettingsWritesNamedSettingsInMapOrder) {
    ::testing::internal::CaptureStdout();
    dev.write_settings({{"NOT_A_SETTING", 1}, {"STATUS", 3}});
    EXPECT_TRUE(bus.writes().empty()) << "supervision and unknown names are ignored";

    bus.line->reply(single_write(1, 6, 0, 1234));
    bus.line->reply(single_write(1, 6, 48, 9));
    // The input order is MODBUS ADD PRESET then SERIAL, but the writes follow map order: SERIAL at
    // 0 before the preset at 48.
    dev.write_settings({{"MODBUS ADD PRESET", 9}, {"SERIAL", 1234}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "reg: SERIAL\nreg: MODBUS ADD PRESET\n");
    EXPECT_EQ(sent(0), single_write(1, 6, 0, 1234));
    EXPECT_EQ(sent(1), single_write(1, 6, 48, 9));
}

TEST_F(ZeDADTest, WriteSettingsStopsAtTheFirstFailure) {
    ::testing::internal::CaptureStdout();
    // An exception reply with code 2 to the first write raises IllegalRequestError, so HW_REV is
    // never sent.
    bus.line->reply(exception_reply(1, 6, 2));
    EXPECT_THROW(dev.write_settings({{"SERIAL", 1}, {"HW_REV", 2}}), trov_modbus::IllegalRequestError);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(bus.writes().size(), 1u);
}

TEST_F(ZeDADTest, StateAndFlagsFollowTheFlagTable) {
    // get_state reads five status words from 256 in one request and maps them to 24 flags. The
    // three set bits must light exactly BOOTLOADER, DCDC_ERROR and MODBUS_CRC_ERROR.
    bus.line->reply(read_reply(1, {1u << 14, 0, 1u << 7, 1u << 5, 0}));
    const auto state = dev.get_state();
    EXPECT_EQ(sent(0), read_request(1, 256, 5));
    ASSERT_EQ(state.size(), 24u);
    EXPECT_EQ(state.front().first, "CONFIGURED");
    EXPECT_EQ(state.back().first, "EXECUTION_ERROR");
    for (const auto& [flag, bit] : state) {
        const bool set = flag == "BOOTLOADER" || flag == "DCDC_ERROR" || flag == "MODBUS_CRC_ERROR";
        EXPECT_EQ(bit, set ? 1 : 0) << flag;
    }
    // get_flag reads only the word that holds the flag. MODBUS_CRC_ERROR is bit 5 of register 259,
    // the fourth status word.
    bus.line->reply(read_reply(1, {1u << 5}));
    EXPECT_EQ(dev.get_flag("MODBUS_CRC_ERROR"), 1);
    EXPECT_EQ(sent(1), read_request(1, 259, 1));
}

TEST_F(ZeDADTest, InputsAndIoState) {
    // Each io word is read twice, once per getter. In these cases get_config_inputs equals 16
    // minus the low four bits, so 0x0005 gives 16 - 5 = 11. get_io_state equals the low seven
    // bits, so 0xFFF0 gives 0x70.
    struct Case {
        std::uint16_t io;
        int config;
        int binary;
    } cases[] = {{0x000F, 1, 15}, {0x0000, 16, 0}, {0xFFF0, 16, 0x70}, {0x0005, 11, 5}};
    for (const auto& c : cases) {
        bus.line->reply(read_reply(1, {c.io}));
        bus.line->reply(read_reply(1, {c.io}));
        EXPECT_EQ(dev.get_config_inputs(), c.config) << c.io;
        EXPECT_EQ(dev.get_io_state(), c.binary) << c.io;
    }
    // 0x8021 has bits 0 and 5 set, which match IN1 and IN6 reading high. With the top bit also
    // set, OUT8 reads high.
    bus.line->reply(read_reply(1, {0x8021}));
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(dev.get_io_state_dict(), (std::vector<P>{{"IN1", "high"},
                                                       {"IN2", "low"},
                                                       {"IN3", "low"},
                                                       {"IN4", "low"},
                                                       {"IN5", "low"},
                                                       {"IN6", "high"},
                                                       {"OUT7", "low"},
                                                       {"OUT8", "high"}}));
}

TEST_F(ZeDADTest, NamedGettersDecodePairs) {
    // The high byte comes back offset by 2000 and the low byte unchanged.
    bus.line->reply(read_reply(1, {(24u << 8) | 13}));
    EXPECT_EQ(dev.get_date(), (std::pair<int, int>{2024, 13}));
    bus.line->reply(read_reply(1, {0xF60A}));
    // get_min_max_temp returns the raw unsigned bytes, 246 and 10, unlike the signed text that
    // get_str shows.
    EXPECT_EQ(dev.get_min_max_temp(), (std::pair<int, int>{246, 10}));
}

TEST_F(ZeDADTest, SettersCheckThenWriteOneWord) {
    // Each setter writes one register with function 6. set_inputs packs the buffer byte high and
    // the polarity byte low, so 0x3F and 0x21 become 0x3F21. set_voltage scales by 1000, so 24.5
    // becomes 24500.
    struct Case {
        std::function<void()> call;
        long reg;
        long value;
        // clang-format off
    } cases[] = {
        {[&] { dev.set_modbus_addr(247); }, 48, 247},
        {[&] { dev.set_inputs(0x21, 0x3F); }, 62, 0x3F21},
        {[&] { dev.set_voltage(24.5); }, 16, 24500},
        {[&] { dev.set_ftime(150); }, 20, 150},
        {[&] { dev.set_reset_on_failure(30); }, 40, 30},
        {[&] { dev.set_sync_shift(2, 10); }, 50, 10},
        {[&] { dev.set_sync_pulse_time(20); }, 51, 20},
    };
    // clang-format on
    for (size_t i = 0; i < std::size(cases); ++i) {
        bus.line->reply(single_write(1, 6, cases[i].reg, cases[i].value));
        cases[i].call();
        EXPECT_EQ(sent(i), single_write(1, 6, cases[i].reg, cases[i].value)) << i;
    }
}

TEST_F(ZeDADTest, SetterRefusalsSendNothing) {
    // Range and choice checks come first. Setters whose register this kind lacks are refused only
    // after their arguments pass, so "bursts" and (1, 2) reach the no-register message.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { dev.set_modbus_addr(248); }, "Modbus address shall be in [0..247]"},
        {[&] { dev.set_inputs(64, 0); }, "Unexpected value for polarity parameter"},
        {[&] { dev.set_inputs(0, 64); }, "Unexpected value for buffer parameter"},
        {[&] { dev.set_mode("fast"); }, "Unexpected value fast for mode parameter"},
        {[&] { dev.set_mode("bursts"); }, "set_mode has no register on the Ze-DAD"},
        {[&] { dev.set_energy_levels(17); }, "Primary energy level shall be in [0..16]"},
        {[&] { dev.set_energy_levels(1, 17); }, "Alternate energy level shall be in [0..16]"},
        {[&] { dev.set_energy_levels(1, 2); }, "set_energy_levels has no register on the Ze-DAD"},
        {[&] { dev.set_output("mid"); }, "Unexpected value for polarity parameter"},
        {[&] { dev.set_output("low", "CMOS"); }, "Unexpected value for buffer parameter"},
        {[&] { dev.set_output("low", "TTL", "open"); }, "Unexpected value for mode selection parameter"},
        {[&] { dev.set_output(); }, "set_output has no register on the Ze-DAD"},
        {[&] { dev.set_io7("high", "flash_trigger"); }, "Unexpected value for mode selection parameter"},
        {[&] { dev.set_io7(); }, "set_io7 has no register on the Ze-DAD"},
        {[&] { dev.set_voltage(-1); }, "Unexpected value for voltage parameter"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(value_error_of(call), message);
    // None of the refused calls wrote a frame.
    EXPECT_TRUE(bus.writes().empty());
}

TEST_F(ZeDADTest, DiagnosticsForwardWithTheDevicesAddress) {
    // Diagnostics use the driver's current address. After modbus_addr(9), subfunction 2 goes to
    // address 9 and the echoed data word is returned.
    dev.modbus_addr(9);
    bus.line->reply(echo_reply(9, 2, 0x55AA));
    EXPECT_EQ(dev.return_diag_register(), 0x55AA);
    EXPECT_EQ(sent(0), single_write(9, 8, 2, 0));
}

}  // namespace
