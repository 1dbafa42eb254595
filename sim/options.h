// What a simulated device is started with: kind, line, memory, timing,
// faults and the trace. Shared by the command line, the engine and tests.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/fault.h"

namespace sim {

enum class Parity { even, odd };

struct Options {
    std::string kind = "zedad";
    // Symbolic link made to the slave side; empty: none (use slave_path()).
    std::string link;
    // Modbus address; none: the saved address preset, else 1.
    std::optional<int> address;
    long baudrate = 19200;
    Parity parity = Parity::even;
    // Non-volatile content kept across runs; empty: kept in memory only.
    std::string state_file;
    // Pace the reply at 11 bits per byte and take the request's own wire time
    // into account, as a real line would.
    bool wire_timing = false;
    // How long ERASE_NVPM keeps the device busy before it replies.
    std::chrono::milliseconds erase_time{200};
    // How long the device is deaf while it restarts.
    std::chrono::milliseconds restart_time{30};
    // UNLOCK key; none: the build's factory key.
    std::optional<std::uint16_t> factory_key;
    std::vector<Fault> faults;  // armed at start
    // Called from the simulator's thread with one line per request and reply
    // ("rx 01 03 ...", "tx 01 03 ...", "-- ..."); none: quiet.
    std::function<void(const std::string&)> trace;
    std::uint32_t seed = 1;  // probabilities and measurement noise

    // Ri-ZE: from START_HT to a running HT, HT's switch between application
    // and bootloader, and the relay of one HT record.
    std::chrono::milliseconds ht_start_time{300};
    std::chrono::milliseconds ht_switch_time{200};
    std::chrono::milliseconds ht_record_time{2};
    // Ri-ZE: revision of BT's bootloader in hundredths (3: "Boot 0.03", which
    // cannot report HT's identity); none: the kind's own.
    std::optional<std::uint16_t> bt_boot_revision;
    // Ri-ZE: HT never answers (HT_SW_ID stays 0).
    bool no_ht = false;
};

// Refuses options no device could run with (unknown kind, address outside
// 1..247, a baud rate no serial line offers, a negative time) with a
// core::ValueError naming the value. The Simulator checks them too.
void check_options(const Options& options);

}  // namespace sim
