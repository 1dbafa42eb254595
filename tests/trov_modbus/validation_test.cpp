// Bad arguments: the first failing check's message, and nothing on the line.
#include "link_fixture.h"

#include <functional>

namespace trov_modbus::testing {
namespace {

// Each case pairs the exact ValueError text expected with a call that must raise it before
// anything reaches the line.
struct Case {
    const char* message;
    std::function<void(Modbus&)> call;
};

TEST_F(LinkTest, BadArgumentsAreRefusedBeforeSending) {
    // 124 values, one more than the 123 that write_registers accepts; the lambda that uses it
    // captures it by reference, so it must outlive the loop below.
    const std::vector<long> long_list(124, 1);
    // clang-format off
    const std::vector<Case> cases = {
        {"Modbus address shall be in [0..247]", [](Modbus& m) { m.read_registers(248, 0, 1); }},
        {"Modbus address shall be in [0..247]", [](Modbus& m) { m.write_register(-1, 0, 1); }},
        {"Unsupported Modbus instruction 3 in broadcast", [](Modbus& m) { m.read_registers(0, 0, 1); }},
        {"Unsupported Modbus instruction 16 in broadcast", [](Modbus& m) { m.write_registers(0, 0, std::vector<long>{1}); }},
        {"Unsupported value slow for mode parameter", [](Modbus& m) { m.read_registers(1, 0, 1, {.mode = "slow"}); }},
        {"Unsupported value bad_crc for hack parameter", [](Modbus& m) { m.read_registers(1, 0, 1, {.hack = "bad_crc"}); }},
        {"reg_addr 65536 is not in range(0, 65536)", [](Modbus& m) { m.read_registers(1, 65536, 1); }},
        {"reg_addr -1 is not in range(0, 65536)", [](Modbus& m) { m.write_single_coil(1, -1, "ON"); }},
        {"quantity of registers 126 is not in  range(1, 126)", [](Modbus& m) { m.read_registers(1, 0, 126); }},
        {"quantity of registers 0 is not in  range(1, 126)", [](Modbus& m) { m.read_registers(1, 0, 0); }},
        {"Value 65536 is not in range(0, 65536)", [](Modbus& m) { m.query_data(1, 65536); }},
        {"data = 70000 is not in range(0, 65536)", [](Modbus& m) { m.write_register(1, 0, 70000); }},
        {"data = 65536 is not in range(0, 65536)", [](Modbus& m) { m.write_single_coil(1, 0, "KEY", 65536); }},
        {"Data lenght > 123", [&](Modbus& m) { m.write_registers(1, 0, long_list); }},
        {"data[2] = 70000 thatis not in range(0, 65536)",
         [](Modbus& m) { m.write_registers(1, 0, std::vector<long>{1, 2, 70000, -5}); }},
        {"f_key parameter is missing", [](Modbus& m) { m.write_single_coil(1, 0, "KEY"); }},
        // state and key come before any other check, even the address
        {"Unexpected value for state parameter", [](Modbus& m) { m.write_single_coil(999, 0, "on"); }},
        {"Unsuported subfunction 19", [](Modbus& m) { m.diag_read(1, 19); }},
        {"Unsuported subfunction 3", [](Modbus& m) { m.diag_read(1, 3); }},
        {"Unsuported subfunction 0", [](Modbus& m) { m.diag_read(1, 0); }},
        {"timeout parameter must be an integer", [](Modbus& m) { m.read_registers(1, 0, 1, {.timeout = -0.5}); }},
        {"idcode 256 is not in range(0, 256)", [](Modbus& m) { m.read_device_id(1, 256, 0); }},
        {"object_id -1 is not in range(0, 256)", [](Modbus& m) { m.read_device_id(1, 1, -1); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A call that throws something other than core::ValueError is not caught here and ends the
        // whole test.
        try {
            c.call(link);
            // Reached only when the call returned normally; the failure message names the error
            // that was expected.
            ADD_FAILURE() << "no error, expected: " << c.message;
        } catch (const core::ValueError& e) {
            // The whole text is compared, so the message wording, spelling included, is part of
            // what this test fixes.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Across all the cases above, no frame may have been written and no feedback recorded: every
    // check runs before sending.
    EXPECT_TRUE(line.writes().empty());
    EXPECT_TRUE(records.empty());
}

// Each argument at its largest allowed value must pass: address 247, register 65535, 125 registers
// read, 123 values of 65535 written.
TEST_F(LinkTest, LimitsThemselvesAreAccepted) {
    // Reply to a read of 125 registers from slave 1: function 3, byte count 250 (125 × 2), then
    // 250 data bytes.
    line.reply(with_crc([] {
        Bytes r{1, 3, 250};
        r.resize(3 + 250, 0);
        return r;
    }()));
    // The decoder turns the 250 data bytes into 125 words.
    EXPECT_EQ(link.read_registers(1, 65535, 125).size(), 125u);
    // Echo of a function 16 request: address 247, start 0, quantity 123.
    line.reply(with_crc({247, 16, 0, 0, 0, 123}));
    link.write_registers(247, 0, std::vector<long>(123, 65535));
    // Address, function, start (2), quantity (2), byte count and CRC (2) make 9 bytes, plus 2 ×
    // 123 = 246 data bytes.
    EXPECT_EQ(last_sent().size(), 9u + 246u);
}

}  // namespace
}  // namespace trov_modbus::testing
