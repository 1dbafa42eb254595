// A simulated device on a pseudo-terminal: a Modbus RTU slave that behaves
// like the chosen device kind. Runs on its own thread; every accessor below
// is thread-safe and may be called while a master talks to it.
//
//   sim::Options options;
//   options.link = "/tmp/ttyZEDAD";      // optional symbolic link
//   sim::Simulator sim(options);
//   sim.start();
//   open(sim.slave_path()) ... talk Modbus RTU at 19200 8E1, address 1 ...
//   sim.holding_register(263);            // 1224: ZeDAD 2.00
//   sim.inject({.kind = sim::FaultKind::bad_crc});
//   sim.stop();                            // also done by the destructor
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/fault.h"
#include "sim/hex_record.h"
#include "sim/nonvolatile.h"
#include "sim/options.h"

namespace sim {

// The standard diagnostic counters (Modbus function 8, sub-functions 11 to 18).
struct DiagCounters {
    std::uint16_t bus_message = 0;
    std::uint16_t bus_com_error = 0;
    std::uint16_t server_exception = 0;
    std::uint16_t server_message = 0;
    std::uint16_t server_no_response = 0;
    std::uint16_t server_nak = 0;
    std::uint16_t server_busy = 0;
    std::uint16_t char_overrun = 0;
};

class Engine;

class Simulator {
public:
    // A corrupt state file or an unknown kind is a core::ValueError here.
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal, makes the link and starts serving.
    // Failures are core::IoError.
    void start();
    // Stops serving, saves the state file, removes the link. Idempotent.
    void stop();
    bool running() const;

    // Path of the pty's slave side (/dev/pts/N), valid after start().
    std::string slave_path() const;
    // Address the device answers at now.
    int address() const;
    // The device's own line speed now (HIGH_SPEED changes it).
    long baudrate() const;

    // Device memory as a master would read it (function 3); none where the
    // device would refuse to read.
    std::optional<std::uint16_t> holding_register(std::uint16_t address) const;
    // Sets a word in the live memory (supervision values, settings...).
    void set_holding_register(std::uint16_t address, std::uint16_t value);

    std::vector<std::uint16_t> settings() const;        // live, from address 0
    std::vector<std::uint16_t> saved_settings() const;  // as SAVE_SETTINGS left them
    std::vector<std::uint16_t> access_bitmap() const;
    std::vector<std::uint16_t> saved_access_bitmap() const;
    // A device table by name ("current", "ftime", "energy"); a name the
    // kind lacks is a core::KeyError.
    std::vector<std::uint16_t> table(const std::string& name) const;
    std::vector<std::uint16_t> saved_table(const std::string& name) const;
    std::vector<std::uint16_t> current_table() const { return table("current"); }
    std::vector<std::uint16_t> saved_current_table() const { return saved_table("current"); }
    ProgramImage program_image(Processor processor = Processor::bt) const;
    // A complete image was received (or the factory one is in place).
    bool program_valid(Processor processor = Processor::bt) const;
    bool unlocked() const;
    bool in_bootloader() const;
    // What the second processor runs now (two-processor kinds; off elsewhere).
    HtState ht_state() const;
    DiagCounters diag_counters() const;
    // Requests that reached the device (its address or broadcast).
    std::uint64_t requests_seen() const;
    // Replies spoiled by a fault, injected or set off by the device's own
    // test commands.
    std::uint64_t faults_injected() const;

    // Swaps the device behind the line for a fresh one of `kind` (factory
    // memory, no state file), as when a device is replaced behind an adapter
    // that stays plugged in. The pty, faults and trace stay.
    void replace_device(const std::string& kind);

    void inject(const Fault& fault);
    void clear_faults();
    // A silent device ignores everything until set_silent(false).
    void set_silent(bool silent);

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace sim
