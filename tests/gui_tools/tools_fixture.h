// A simulated device (the Ze-DAD unless the options name another kind) on a
// pseudo-terminal, a real link and the kind's driver talking to it, the log
// captured, and file choosers that hand over prepared paths.
#pragma once
#include "tests/gui_tools/captured_log.h"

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
#include <memory>
#include <string>
#include <vector>

namespace tools_test {

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and connects the link; call before using device().
    void start_device(sim::Options options = {}, double link_timeout = 0.1);
    // A new link (and driver) with another reply time-out, for silent-device cases.
    void reconnect(double link_timeout);
    // Frames the link sent, as recorded from its feedback.
    std::vector<trov_modbus::Bytes> sent_frames;

    devices::Device& device() { return *device_; }
    trov_modbus::Modbus& link() { return *link_; }
    sim::Simulator& simulator() { return *sim_; }

    // Choosers that answer with the queued paths in order (empty: cancelled;
    // for a save, a folder ending in '/': the proposed name in it).
    gui::FileChoosers choosers();
    std::deque<QString> chosen;
    // The names the save dialogs proposed, in order.
    std::vector<QString> proposed_names;

    // Records every lock_parent call.
    gui::LockParent lock_recorder() {
        return [this](bool state) { lock_calls.push_back(state); };
    }
    std::vector<bool> lock_calls;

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
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<trov_modbus::Modbus> link_;
    std::string kind_ = "zedad";
    std::unique_ptr<devices::Device> device_;
    int saved_level_ = logging::INFO;
};

}  // namespace tools_test
