// A simulated device (the Ze-DAD unless the options name another kind) on a
// pseudo-terminal, a device session on it with its port open and the device
// reached, the log captured, and file choosers that hand over prepared
// paths. The windows post jobs: a test acts, settles, then looks.
#pragma once
#include "tests/gui/session_harness.h"
#include "tests/gui_tools/captured_log.h"
#include "tests/sim/received_requests.h"

#include "configs/configuration.h"
#include "configs/factory.h"
#include "devices/device.h"
#include "gui/tools/tool_windows.h"
#include "gui/widgets/style.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <gtest/gtest.h>

#include <QString>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace gui {
class View;
}

namespace tools_test {

// Every request the simulated device received, in order, as its trace
// writes them: "01 05 00 00 ** ** ** **" (address, function, ...; an
// UNLOCK's key hidden).
class ReceivedFrames {
public:
    sim::Options watching(sim::Options options);
    std::vector<std::string> frames() const;
    void forget();
    // Called on the simulator's thread with each frame as it arrives, before
    // the device handles it; empty: none.
    void set_hook(std::function<void(const std::string&)> hook);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> frames_;
    std::function<void(const std::string&)> hook_;
};

// What a received frame is.
int function_of(const std::string& frame);
// The first register or coil it names (functions 3, 5, 6, 15 and 16).
int address_in(const std::string& frame);
// A read (function 3) of registers that include `address`.
bool reads_register(const std::string& frame, int address);

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and a session on it, the port open and the device
    // reached; call before using device(). `config`: the build whose driver
    // talks to the device; none: the simulated kind's factory build.
    void start_device(sim::Options options = {}, double link_timeout = 0.1,
                      const configs::Configuration* config = nullptr);
    // A Ri-ZE 1.x simulated behind a Ri-ZE 2.x factory build: a device of
    // another kind, which the session's write gate refuses with
    // `other_kind_refusal` (besides the opening's own verdict, not kept).
    void start_other_kind(sim::Options options = {});
    static constexpr const char* other_kind_refusal =
        "Device at address 1 is not a Ri-ZE 2.x: it answers like a Ri-ZE 1.x";
    // A new session (link and driver) with another reply time-out, for
    // silent-device cases. Windows keep the session they were made with:
    // call it before making them.
    void reconnect(double link_timeout);

    // The driver's map (registers, commands, kind); requests go through run().
    devices::Device& device() { return *harness_->device; }
    gui::SessionBridge& bridge() { return *harness_->bridge; }
    session::DeviceSession& session() { return *harness_->session; }
    session::SessionState state() const { return harness_->state(); }
    sim::Simulator& simulator() { return *sim_; }
    // Lets the windows' thread run until every job posted is done and shown.
    void settle() { harness_->settle(); }
    // A request of the test's own, as a job; waits for it.
    session::JobEnd run(session::Use use, const std::function<void(session::JobContext&)>& work) {
        return harness_->run(use, work);
    }

    // Frames the link sent since the device was reached, from its traffic.
    std::vector<trov_modbus::Bytes> sent_frames() const;
    void forget_sent_frames();
    // Requests the simulator received since it started, from its trace.
    std::vector<std::string> received_frames() const { return received_.frames(); }
    // Those of them that write (functions 5, 6, 15, 16).
    std::vector<std::string> received_writes() const { return requests_->writes(); }
    // Calls `hook` on the simulator's thread with each request as it arrives,
    // before the device handles it (a fault injected there hits that very
    // request), until the end of the test; empty: no more.
    void when_received(std::function<void(const std::string&)> hook) { received_.set_hook(std::move(hook)); }
    // The coil of a command of the driver's map ("UNLOCK").
    int coil_of(const std::string& command) const;
    bool is_unlock(const std::string& frame) const;
    bool is_lock(const std::string& frame) const;

    // A main window of `config` on this session, its tick left to the test,
    // the port opened again through its port panel as a user does.
    std::unique_ptr<gui::View> open_view(const configs::Configuration& config);
    // Closes the session's port if it is open, then opens the simulator's
    // through the window's port panel.
    void open_through_panel(gui::View& view);

    // The link's rate now, asked in a job.
    long link_rate();

    // Whether the windows were held (the session's state "holding") each
    // time a job logged a line, since the device was reached or the last
    // forget: a tool's procedure holds them from its first line to its last.
    std::vector<bool> holding_at_job_lines() const;
    void forget_holding_samples();
    // After settle(): every line the jobs logged was logged while the windows
    // were held (and some were), and they are free again.
    testing::AssertionResult held_while_running() const;

    // Errors jobs let escape, as the application reported them ("Unhandled
    // error: IOError: ..." lines), handed over once: the test that expects
    // one takes it; any left at the end of a test fails it.
    std::string take_unhandled_errors();

    // Choosers that answer with the queued paths in order (empty: cancelled;
    // for a save, a folder ending in '/': the proposed name in it).
    gui::FileChoosers choosers();
    std::deque<QString> chosen;
    // The names the save dialogs proposed, in order.
    std::vector<QString> proposed_names;

    // A fresh folder for this test's files.
    std::filesystem::path temp_dir;
    std::filesystem::path write_file(const std::string& name, const std::string& text);
    // Copies the example configuration of a kind (examples/<kind>) into
    // `folder` with checksums made with this build's key.
    void copy_signed_examples(const std::filesystem::path& folder, const std::string& kind = "zedad");
    // Adds a matching CHECKSUM member.
    static void sign(const std::filesystem::path& file);

    // Address of a register of the driver's map.
    int address_of(const std::string& name) const;

    std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();

private:
    // Opens the simulator's port in the session and reaches the device there.
    void open_session(double link_timeout);

    class HoldingProbe;
    std::shared_ptr<HoldingProbe> holding_probe_;
    ReceivedFrames received_;
    std::unique_ptr<sim_testing::ReceivedRequests> requests_;
    std::unique_ptr<sim::Simulator> sim_;
    const configs::Configuration* config_ = nullptr;
    std::unique_ptr<gui_test::SessionHarness> harness_;
    mutable std::mutex sent_mutex_;
    std::vector<trov_modbus::Bytes> sent_;
    std::ostringstream console_;
    int saved_level_ = logging::INFO;
};

}  // namespace tools_test
