// Firmware transfers over a real pty to a simulator that answers records
// late, not at all, or garbled: no acknowledgement is ever taken from an
// answer to another request, and a run that reports success has left in the
// device exactly the image of the file, at the moment it reports it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "core/errors.h"
#include "devices/zedad_device.h"
#include "linked_sim.h"
#include "sim/hex_record.h"

namespace {

using namespace std::chrono_literals;

constexpr double link_timeout = 0.1;
// What the simulator's trace shows of a write to the record register.
const std::string record_write = "rx 01 10 F0 00";

// Picks the records whose answer is spoiled, from the simulator's own
// thread, as each request comes in.
class RecordFaults {
public:
    // `choose` returns the fault for a record, or none.
    using Chooser = std::function<std::optional<sim::Fault>(std::mt19937&)>;
    RecordFaults(Chooser choose, std::uint32_t seed) : choose_(std::move(choose)), random_(seed) {}

    void attach(sim::Simulator& simulator) { simulator_ = &simulator; }
    void on_trace(const std::string& line) {
        if (line.rfind(record_write, 0) != 0 || !simulator_) return;
        std::lock_guard lock(mutex_);
        if (auto fault = choose_(random_)) {
            simulator_.load()->inject(*fault);
            ++injected_;
        }
    }
    int injected() const { return injected_; }

private:
    Chooser choose_;
    std::mt19937 random_;
    std::mutex mutex_;
    std::atomic<sim::Simulator*> simulator_{nullptr};
    std::atomic<int> injected_{0};
};

// Watches both ends: the device's trace says which request each reply
// answers, and the master may accept a record's acknowledgement only once
// the device has started answering that record. An answer taken for a
// later request's fails this at once, whatever happens afterwards.
class AckWatch {
public:
    void on_trace(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (line.rfind("rx ", 0) == 0) receiving_ = line.substr(3);
        if (line.rfind("tx ", 0) == 0) answered_.insert(receiving_);
    }
    void on_feedback(const trov_modbus::Feedback& record) {
        if (record.sent) last_sent_ = *record.sent;
        if (record.event != "Frame_OK" || !is_record_write(last_sent_)) return;
        std::lock_guard lock(mutex_);
        if (!answered_.count(hex(last_sent_))) ++early_;
    }
    // Acknowledgements accepted before the device had answered their record.
    int early() const { return early_; }

private:
    static bool is_record_write(const trov_modbus::Bytes& frame) {
        return frame.size() > 9 && frame[1] == 16 && frame[2] == 0xF0 && frame[3] == 0x00;
    }
    // As the trace writes frames.
    static std::string hex(const trov_modbus::Bytes& frame) {
        std::string text;
        char two[4];
        for (auto b : frame) {
            std::snprintf(two, sizeof two, "%02X ", b);
            text += two;
        }
        if (!text.empty()) text.pop_back();
        return text;
    }
    std::mutex mutex_;
    std::string receiving_;
    std::set<std::string> answered_;
    trov_modbus::Bytes last_sent_;
    int early_ = 0;
};

struct Outcome {
    bool succeeded = false;
    bool image_as_file = false;
    int early_acks = 0;
    int faults = 0;
};

// Enters the bootloader, erases and transfers `lines` at 19200 baud with
// the line paced like a real one; the driver's own pauses are shortened.
Outcome program_with_faults(const std::vector<std::string>& lines, RecordFaults& faults) {
    sim::Options options = sim_test::sim_options();
    options.wire_timing = true;
    AckWatch acks;
    options.trace = [&faults, &acks](const std::string& line) {
        faults.on_trace(line);
        acks.on_trace(line);
    };
    sim::Simulator simulator(options);
    simulator.start();
    faults.attach(simulator);
    trov_modbus::Modbus link(simulator.slave_path(), 19200, link_timeout);
    devices::ZeDAD device(&link, 1, sim_test::pty_key);
    device.set_sleep(sim_test::short_sleep);
    link.register_feedback_handler([&acks](const trov_modbus::Feedback& f) { acks.on_feedback(f); });

    Outcome outcome;
    try {
        device.bt_program(lines, "normal");
        outcome.succeeded = true;
    } catch (const core::IoError&) {}
    // Looked at the moment the run ends, before anything else reaches the device.
    outcome.image_as_file = simulator.program_valid() && simulator.program_image() == sim::image_from_hex_lines(lines);
    outcome.early_acks = acks.early();
    outcome.faults = faults.injected();
    return outcome;
}

TEST(FirmwareUnderFaults, RecordAnsweredAfterTheTimeOut) {
    // One record's answer comes 60 ms after the time-out, while the retry is
    // already on its way.
    const auto lines = sim::make_firmware_hex(40 * 16, 0x4000, 3);
    int seen = 0;
    RecordFaults faults(
        [&seen](std::mt19937&) -> std::optional<sim::Fault> {
            if (++seen != 12) return std::nullopt;
            return sim::Fault{.kind = sim::FaultKind::late, .delay = 160ms};
        },
        1);
    const Outcome outcome = program_with_faults(lines, faults);
    EXPECT_EQ(outcome.faults, 1);
    EXPECT_EQ(outcome.early_acks, 0);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.image_as_file);
}

TEST(FirmwareUnderFaults, RandomFaultsNeverEndInSuccessWithAWrongImage) {
    constexpr int records = 60;
    const auto lines = sim::make_firmware_hex(records * 16, 0x4000, 5);
    int succeeded = 0;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Six faults at random record writes (retries included), of random kinds.
        std::mt19937 draw(seed);
        std::set<int> spoiled;
        while (spoiled.size() < 6) spoiled.insert(std::uniform_int_distribution<int>(1, records)(draw));
        int seen = 0;
        RecordFaults faults(
            [&](std::mt19937& random) -> std::optional<sim::Fault> {
                if (!spoiled.count(++seen)) return std::nullopt;
                sim::Fault fault;
                switch (std::uniform_int_distribution<int>(0, 3)(random)) {
                    case 0:
                        fault.kind = sim::FaultKind::late;
                        // From well within the time-out to three times it.
                        fault.delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 300)(random));
                        break;
                    case 1: fault.kind = sim::FaultKind::silent; break;
                    case 2: fault.kind = sim::FaultKind::bad_crc; break;
                    default:
                        fault.kind = sim::FaultKind::truncated;
                        fault.keep = static_cast<std::size_t>(std::uniform_int_distribution<int>(1, 7)(random));
                }
                return fault;
            },
            seed);
        const Outcome outcome = program_with_faults(lines, faults);
        EXPECT_EQ(outcome.faults, 6);
        EXPECT_EQ(outcome.early_acks, 0);
        if (outcome.succeeded) {
            EXPECT_TRUE(outcome.image_as_file);
        }
        succeeded += outcome.succeeded;
    }
    RecordProperty("runs_succeeded", succeeded);
}

}  // namespace
