// The device session against simulated devices on a pty: the write gate
// lets nothing through to a device it cannot vouch for, a verdict stops
// holding when the device may have changed, and jobs never overlap.
#include "tests/session/session_fixture.h"

#include "devices/device.h"
#include "devices/kinds.h"
#include "procedures/backup.h"
#include "procedures/setting_rows.h"
#include "procedures/supervision.h"
#include "procedures/table_shapes.h"
#include "procedures/table_transfer.h"
#include "session/device_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using devices::KindVerdict;
using session::JobStatus;
using session::Use;
using session_test::customer_config_of;
using session_test::SimulatedSession;

// Every procedure that writes, run as a write job; each must be refused.
void write_everything(SimulatedSession& s) {
    // Two jobs in all: the single setting write, then one job that tries every writing procedure.
    // The per-job log count below relies on this.
    const auto refused = [](const session::JobEnd& end) { return end.status == JobStatus::refused; };
    EXPECT_TRUE(refused(s.write_first_setting()));
    EXPECT_TRUE(refused(s.run(Use::write, [](session::JobContext& ctx) {
        // Row write, table save, then every table of the kind written with zeros of its shape's
        // size; none of these may reach the device.
        procedures::write_rows(ctx.device(), {ctx.device().rw_list.front()}, {1});
        procedures::save_tables(ctx.device());
        for (const devices::Table table : ctx.device().kind().tables) {
            const procedures::TableShape& shape = procedures::table_shape(table);
            procedures::write_table(ctx.device(), shape, std::vector<std::uint16_t>(shape.size(), 0));
        }
    })));
}

TEST(DeviceSession, EveryKindAgainstEveryDriverWritesOnlyItsOwn) {
    // Every simulated kind driven by every configured kind. Only a matching pair may write, once;
    // every other pair has both jobs refused, no write frame, and one mismatch line per job.
    for (const devices::DeviceKind* simulated : devices::all_kinds()) {
        for (const devices::DeviceKind* driven : devices::all_kinds()) {
            SCOPED_TRACE("a " + simulated->name + " driven as a " + driven->name);
            SimulatedSession s(simulated->id, customer_config_of(driven->id));
            s.open();
            if (simulated == driven) {
                EXPECT_EQ(s.write_first_setting().status, JobStatus::done);
                EXPECT_EQ(s.writes().size(), 1u);
                continue;
            }
            write_everything(s);
            EXPECT_EQ(s.writes(), std::vector<std::string>{});
            EXPECT_EQ(
                s.log->count("Device at address 1 is not a " + driven->name + ": it answers like a " + simulated->name),
                2)
                << "one line per refused job";
        }
    }
}

TEST(DeviceSession, ForcingWritesAnotherKindButNeverFilesIt) {
    // The simulated device is a Ri-ZE 2.x driven as a Ze-DAD, with the session told to go on past
    // a kind mismatch.
    SimulatedSession s("rize2", customer_config_of("zedad"), {}, {.force_other_kind = true});
    s.open();
    EXPECT_EQ(s.write_first_setting().status, JobStatus::done);
    EXPECT_EQ(s.writes().size(), 1u);
    EXPECT_TRUE(s.log->has(logging::WARNING,
                           "Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x: "
                           "going on as asked (--force)"));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "session_forced_backup";
    std::filesystem::create_directories(folder);
    // A backup runs as checked_read, which forcing does not open, so it is refused and leaves the
    // folder empty.
    const session::JobEnd backup = s.run(
        Use::checked_read, [&](session::JobContext& ctx) { procedures::backup_device(ctx.device(), folder.string()); });
    EXPECT_EQ(backup.status, JobStatus::refused);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

// One reply lost while the device is checked used to let every write
// through ("cannot tell" went on); now the gate asks again before each job.
TEST(DeviceSession, ALostReplyAtTheCheckLetsNothingThroughAndTheNextJobChecksAgain) {
    for (const std::string device : {"zedad", "rize2"}) {
        SCOPED_TRACE("a " + device + " driven as a Ze-DAD");
        sim::Options options;
        // count 1 drops only the first reply, the one to the kind check, so the next job's check
        // is answered.
        options.faults = {{.kind = sim::FaultKind::silent, .count = 1}};
        SimulatedSession s(device, customer_config_of("zedad"), options);
        s.open();
        const session::JobEnd first = s.write_first_setting();
        // The lost reply gives "cannot tell", and that refuses the write even for a real Ze-DAD.
        EXPECT_EQ(first.status, JobStatus::refused);
        EXPECT_EQ(first.why,
                  "Cannot tell whether the device at address 1 is a Ze-DAD: it does not answer; nothing is written");
        EXPECT_EQ(s.writes(), std::vector<std::string>{});

        // The verdict is checked again here. A Ze-DAD now matches and is written once, while a
        // Ri-ZE 2.x is now known to be the other kind and stays unwritten.
        const session::JobEnd second = s.write_first_setting();
        if (device == "zedad") {
            EXPECT_EQ(second.status, JobStatus::done);
            EXPECT_EQ(s.writes().size(), 1u);
        } else {
            EXPECT_EQ(second.why, "Device at address 1 is not a Ze-DAD: it answers like a Ri-ZE 2.x");
            EXPECT_EQ(s.writes(), std::vector<std::string>{});
        }
    }
}

// The refresh's reading on a device swapped behind the open port: after a
// silence, or at once with another serial number.
TEST(DeviceSession, ADeviceSwappedBehindTheOpenPortIsCheckedBeforeTheNextWrite) {
    for (const bool silence : {true, false}) {
        SCOPED_TRACE(silence ? "swapped while silent" : "swapped at once");
        SimulatedSession s("zedad", customer_config_of("zedad"));
        s.open();
        ASSERT_EQ(s.write_first_setting().status, JobStatus::done);
        // Every kind keeps its supervision from 256.
        const auto refresh = [&] {
            // A read job, so the gate lets it run whatever the verdict is. confirm_device is
            // reached only when the read of register 256 was answered; a time-out returns without
            // confirming.
            return s.run(Use::read, [](session::JobContext& ctx) {
                try {
                    ctx.device().read_registers(256, 1);
                } catch (const core::IoError&) {
                    return;
                }
                ctx.confirm_device();
            });
        };
        if (silence) {
            // While silent, the refresh times out, and the verdict stops being fresh even though
            // the job ends normally.
            s.simulator().set_silent(true);
            refresh();
            EXPECT_FALSE(s.session().state().fresh) << "a time-out between jobs";
        }
        s.simulator().replace_device("rize2");
        // The new device also gets a different value in holding register 0 from the one before, so
        // the refresh sees another device at once.
        s.simulator().set_holding_register(0, 4321);
        s.simulator().set_silent(false);
        refresh();
        // The refresh's confirm_device finds the other kind and tells the observer it reached a
        // new device.
        EXPECT_EQ(s.session().state().verdict.verdict, KindVerdict::other_kind);
        ASSERT_FALSE(s.told.reached().empty());
        EXPECT_TRUE(s.told.reached().back().new_device);
        EXPECT_EQ(s.write_first_setting().status, JobStatus::refused);
        // The count stays at 1 because the refused write adds no frame.
        EXPECT_EQ(s.writes().size(), 1u) << "only the write before the swap";
    }
}

// What a job that only reads cannot do, whatever its work tries.
TEST(DeviceSession, AJobClearedToReadCannotWrite) {
    SimulatedSession s("zedad", customer_config_of("zedad"));
    s.open();
    // The gate clears a read job, so the write inside it throws, and the job ends with that error.
    // "test" in the message is the job name that SimulatedSession::run gives every job.
    const session::JobEnd end = s.write_first_setting(Use::read);
    ASSERT_TRUE(end.error);
    try {
        std::rethrow_exception(end.error);
    } catch (const session::WriteRefusedError& e) {
        EXPECT_STREQ(e.what(), "Write refused: test was not cleared to write to the device");
    }
    // checked_read cannot write either; the empty writes list covers both jobs.
    const session::JobEnd backup = s.write_first_setting(Use::checked_read);
    EXPECT_TRUE(backup.error);
    EXPECT_EQ(s.writes(), std::vector<std::string>{});
}

TEST(DeviceSession, WhatEndsAVerdict) {
    // Each case starts from a fresh verdict, given by a completed write, and says whether one
    // action leaves the verdict still fresh.
    const struct {
        const char* what;
        std::function<void(SimulatedSession&)> act;
        bool fresh;
    } cases[] = {
        {"a good read", [](SimulatedSession& s) { s.run(Use::read, [](auto& ctx) { ctx.device().get("SW_ID"); }); },
         true},
        {"a time-out in a read",
         [](SimulatedSession& s) {
             // The fault drops the next reply, so the read times out in a read job.
             s.simulator().inject({.kind = sim::FaultKind::silent});
             s.run(Use::read, [](auto& ctx) {
                 try {
                     ctx.device().get("SW_ID");
                 } catch (const core::IoError&) {}
             });
         },
         false},
        {"a time-out inside a procedure cleared to write",
         [](SimulatedSession& s) {
             s.run(Use::write, [&](auto& ctx) {
                 // The same time-out inside a write job leaves the verdict fresh, because the case
                 // expects `true`.
                 s.simulator().inject({.kind = sim::FaultKind::silent});
                 try {
                     ctx.device().get("SW_ID");
                 } catch (const core::IoError&) {}
             });
         },
         true},
        {"RESET", [](SimulatedSession& s) { s.run(Use::write, [](auto& ctx) { ctx.device().execute_cmd("RESET"); }); },
         false},
        {"another address", [](SimulatedSession& s) { s.run(Use::read, [](auto& ctx) { ctx.set_address(2); }); },
         false},
        {"the port opened again", [](SimulatedSession& s) { s.open(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedSession s("zedad", customer_config_of("zedad"));
        s.open();
        ASSERT_EQ(s.write_first_setting().status, JobStatus::done);
        ASSERT_TRUE(s.session().state().fresh);
        c.act(s);
        EXPECT_EQ(s.session().state().fresh, c.fresh);
    }
}

TEST(DeviceSession, APortThatVanishesEndsTheJobAndClosesTheSession) {
    SimulatedSession s("zedad", customer_config_of("zedad"));
    s.open();
    ASSERT_EQ(s.write_first_setting().status, JobStatus::done);
    // Set once the first read has been answered, so the simulator is stopped mid-job and not
    // before the job starts.
    std::atomic<bool> reading{false};
    std::thread unplug([&] {
        while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.simulator().stop();
    });
    const session::JobEnd end = s.run(Use::read, [&](session::JobContext& ctx) {
        // The loop ends only by an exception, here the one raised when the port vanishes.
        for (;;) {
            ctx.device().get("SW_ID");
            reading = true;
        }
    });
    unplug.join();
    ASSERT_TRUE(end.error);
    // A vanished port is a SerialPortError, not a plain time-out, and it closes the session, drops
    // the verdict to unchecked, and tells the observer once.
    EXPECT_THROW(std::rethrow_exception(end.error), trov_modbus::SerialPortError);
    const session::SessionState state = s.session().state();
    EXPECT_FALSE(state.open);
    EXPECT_TRUE(state.port_lost);
    EXPECT_EQ(state.verdict.verdict, KindVerdict::unchecked);
    EXPECT_EQ(s.told.lost().size(), 1u);
}

// A procedure of several jobs (a sweep) keeps the writes of others out from
// its first frame to its last; reads go on between its jobs.
TEST(DeviceSession, AHeldProcedureKeepsOtherWritesOutAndLetsReadsIn) {
    SimulatedSession s("zedad", customer_config_of("zedad"));
    s.open();
    session::DeviceSession& ds = s.session();
    // Both point jobs carry this hold, and the hold has Use::write. Between them, write jobs of
    // others wait, while read jobs still run.
    auto hold = std::make_shared<session::Hold>("Sweep", Use::write);
    std::atomic<int> ended{0};
    const auto count_end = [&](const session::JobEnd&) { ++ended; };
    ds.post({.name = "first point",
             .hold = hold,
             .work = [](auto& ctx) { ctx.device().execute_cmd("UNLOCK", ctx.device().f_key); },
             .ended = count_end});
    // Posted before the refresh, yet expected to run after LOCK, because the hold keeps it
    // waiting.
    ds.post({.name = "other tool",
             .use = Use::write,
             .work = [](auto& ctx) { ctx.device().write_register(ctx.device().rw_list.front()->address, 7); },
             .ended = count_end});
    ds.post({.name = "refresh", .work = [](auto& ctx) { ctx.device().get("SW_ID"); }, .ended = count_end});
    // The 50 ms delay leaves the refresh and the other tool's write queued while the hold is still
    // open.
    ds.post_after(std::chrono::milliseconds(50), {.name = "last point",
                                                  .hold = hold,
                                                  .work =
                                                      [](auto& ctx) {
                                                          ctx.device().execute_cmd("LOCK");
                                                          ctx.end_hold();
                                                      },
                                                  .ended = count_end});
    while (ended < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ds.wait_idle();
    // From UNLOCK on: the refresh's read, LOCK, then the other tool's write.
    std::vector<std::string> order;
    for (const std::string& f : s.frames()) {
        // Frames are stored as "01 06 ...", so characters 3 and 4 are the function code.
        // Collecting starts at the first 05 (UNLOCK) and keeps every frame after it.
        const std::string function = f.substr(3, 2);
        if (function == "05" || !order.empty()) order.push_back(function);
    }
    // UNLOCK, the refresh's read, LOCK, then the held-out write, which shows the write ran only
    // after end_hold.
    EXPECT_EQ(order, (std::vector<std::string>{"05", "03", "05", "06"}));
    // end_hold in the last point released the hold.
    EXPECT_FALSE(ds.state().holding);
}

}  // namespace
