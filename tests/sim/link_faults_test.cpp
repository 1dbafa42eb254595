// Every fault the simulator can put on a reply gives the event the link
// reports for it; the master's own line faults really garble the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "devices/zedad_device.h"
#include "linked_sim.h"
#include "trov_modbus/errors.h"

using sim_test::LinkedSim;

namespace {

// One value for each way a read can end: a reply, or one of the four error types the link raises.
enum class Outcome { ok, no_response, invalid, slave_exception, illegal_request };

// Reads register 263 of slave 1 in the given request mode and maps the link's error type to an
// Outcome. A reply must carry 1224. Any other exception leaves the function and fails the test.
Outcome read_sw_id(LinkedSim& s, const std::string& mode) {
    trov_modbus::RequestOptions opts;
    opts.mode = mode;
    try {
        EXPECT_EQ(s.link.read_register(1, 263, opts), 1224);
        return Outcome::ok;
    } catch (const trov_modbus::NoResponseError&) {
        return Outcome::no_response;
    } catch (const trov_modbus::InvalidResponseError&) {
        return Outcome::invalid;
    } catch (const trov_modbus::IllegalRequestError&) {
        return Outcome::illegal_request;
    } catch (const trov_modbus::SlaveExceptionError&) {
        return Outcome::slave_exception;
    }
}

bool has(const std::vector<std::string>& events, const std::string& name) {
    return std::find(events.begin(), events.end(), name) != events.end();
}

// The device's own flag for what it saw on the line, as the program reads it.
bool com_error_flag(devices::ZeDAD& device, const std::string& label) {
    // Finds the labelled bit in the COM_ERRORS bit field and shifts it down; at position 3, a
    // value of 0b1000 gives 1. >> binds tighter than &.
    auto com_errors = device.get("COM_ERRORS");
    for (const auto& bit : device.find_register("COM_ERRORS").bitfield)
        if (bit.label == label) return com_errors >> bit.position & 1;
    // An unknown label fails the test rather than reading as a clear flag.
    ADD_FAILURE() << "no flag " << label;
    return false;
}

struct FaultCase {
    const char* fault_text;
    const char* mode;
    const char* event;
    Outcome outcome;
};

}  // namespace

TEST(LinkFaults, EachReplyFaultGivesTheEventTheLinkReportsForIt) {
    // trailing_ff, add_one_byte and miss_one_byte are read in legacy mode, the rest in fast mode.
    // extra_bytes and trailing_ff still yield the value.
    const FaultCase cases[] = {
        {"silent", "fast", "No_response", Outcome::no_response},
        {"late=700", "fast", "No_response", Outcome::no_response},
        {"bad_crc", "fast", "CRC_error", Outcome::invalid},
        {"truncated=3", "fast", "Frame_lenght_error", Outcome::invalid},
        {"extra_bytes", "fast", "Extra data received before T3.5 timeout", Outcome::ok},
        {"trailing_ff", "legacy", "Extra 0xFF byte error", Outcome::ok},
        {"wrong_address", "fast", "Unexpected_content", Outcome::invalid},
        {"wrong_function", "fast", "Unexpected_content", Outcome::invalid},
        {"exception=2", "fast", "Modbus Exception", Outcome::illegal_request},
        {"exception=6", "fast", "Modbus Exception", Outcome::slave_exception},
        {"add_one_byte", "legacy", "Frame_lenght_error", Outcome::invalid},
        {"miss_one_byte", "legacy", "Frame_lenght_error", Outcome::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault_text);
        // Each case gets a fresh simulator, so no fault or count carries over from the one before.
        LinkedSim s;
        s.sim.inject(sim::parse_fault(c.fault_text));
        EXPECT_EQ(read_sw_id(s, c.mode), c.outcome);
        EXPECT_TRUE(has(s.events(), c.event));
        // Once only: the next exchange is clean (after a late reply has gone
        // by, which the next request reports discarding).
        const bool late = std::string(c.fault_text).rfind("late", 0) == 0;
        // 800 ms outlasts the 700 ms delay, so the late reply has arrived before the clean request
        // goes out.
        if (late) std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // Clearing the records leaves only the events of the next exchange to compare.
        s.records.clear();
        EXPECT_EQ(read_sw_id(s, "fast"), Outcome::ok);
        const std::vector<std::string> clean = {"Frame_OK"};
        const std::vector<std::string> after_late = {"Late reply discarded", "Frame_OK"};
        EXPECT_EQ(s.events(), late ? after_late : clean);
    }
}

TEST(LinkFaults, AFaultForTheNextRequestsSpoilsExactlyThatMany) {
    LinkedSim s;
    s.sim.inject(sim::parse_fault("bad_crc,count=3"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read_sw_id(s, "fast"), Outcome::invalid);
    EXPECT_EQ(read_sw_id(s, "fast"), Outcome::ok);
    // count=0 keeps the fault until clear_faults, so both reads go unanswered.
    s.sim.inject(sim::parse_fault("silent,count=0"));
    EXPECT_EQ(read_sw_id(s, "fast"), Outcome::no_response);
    EXPECT_EQ(read_sw_id(s, "fast"), Outcome::no_response);
    s.sim.clear_faults();
    EXPECT_EQ(read_sw_id(s, "fast"), Outcome::ok);
}

TEST(LinkFaults, DeviceSelfTestCommandsSpoilTheFollowingReply) {
    const std::pair<const char*, const char*> cases[] = {
        {"ADD_ONE_BYTE", "Extra data received before T3.5 timeout"},
        {"MISS_ONE_BYTE", "Frame_lenght_error"},
        {"CORRUPT_CRC", "CRC_error"},
        {"NO_ACK", "No_response"},
    };
    for (auto [command, event] : cases) {
        SCOPED_TRACE(command);
        LinkedSim s;
        devices::ZeDAD device(&s.link, 1, sim_test::pty_key);
        device.execute_cmd("UNLOCK", sim_test::pty_key);
        device.execute_cmd(command);  // its own reply is sound
        s.records.clear();
        // The outcome differs by command, so only the reported event is checked.
        read_sw_id(s, "fast");
        EXPECT_TRUE(has(s.events(), event));
        s.records.clear();
        EXPECT_EQ(read_sw_id(s, "fast"), Outcome::ok);
    }
}

TEST(LinkFaults, RequestsSentWithOtherLineSettingsAreGarbled) {
    const std::pair<const char*, const char*> cases[] = {
        {"bad_parity", "RS485 Parity error"},
        {"bad_baudrate", "RS485 Frame error"},
        {"serial_overflow", "RS485 Buf. ovflow"},
        {"corrupt_crc", "Modbus CRC error"},
    };
    for (auto [hack, flag] : cases) {
        SCOPED_TRACE(hack);
        LinkedSim s;
        trov_modbus::RequestOptions opts;
        // Each hack sends the request as if with other line settings or a broken CRC, and the
        // simulator never answers it.
        opts.hack = hack;
        EXPECT_THROW(s.link.query_data(1, 0x5354, opts), trov_modbus::NoResponseError);
        EXPECT_EQ(s.link.query_data(1, 0x5354), 0x5354);  // the line is sound again
        // A device object without a key is enough to read COM_ERRORS, which must show the flag for
        // that hack.
        devices::ZeDAD device(&s.link, 1);
        EXPECT_TRUE(com_error_flag(device, flag));
        // Lost to the line, never answered.
        EXPECT_EQ(s.sim.diag_counters().server_message, 2u);
    }
}

TEST(LinkFaults, RequestsOfTheWrongLengthAreRefusedAndFlagged) {
    for (const char* hack : {"add_one_byte", "add_two_bytes", "miss_one_byte"}) {
        SCOPED_TRACE(hack);
        LinkedSim s;
        trov_modbus::RequestOptions opts;
        opts.hack = hack;
        // A request of the wrong length gets an exception reply, raised as IllegalRequestError
        // rather than silence, and it sets the frame error flag.
        EXPECT_THROW(s.link.query_data(1, 0x5354, opts), trov_modbus::IllegalRequestError);
        devices::ZeDAD device(&s.link, 1);
        EXPECT_TRUE(com_error_flag(device, "Modbus Frame err"));
    }
}
