// A simulated Ze-DAD on a pseudo-terminal with a real link and driver
// talking to it, the log captured, and a scratch folder for files.
#pragma once
#include "tests/devices/test_support.h"

#include "configs/json_text.h"
#include "devices/zedad_device.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace procedures_test {

inline constexpr std::uint16_t test_key = 0x2468;

class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and connects a link (reply time-out in seconds) and driver.
    void start_device(sim::Options options = {}, double link_timeout = 0.3);
    // A new link and driver on the same simulator.
    void reconnect(double link_timeout);

    devices::ZeDAD& device() { return *device_; }
    trov_modbus::Modbus& link() { return *link_; }
    sim::Simulator& simulator() { return *sim_; }
    std::uint16_t address_of(const std::string& name) const {
        return static_cast<std::uint16_t>(device_->find_register(name).address);
    }
    // Frames the link sent since the last (re)connection.
    std::vector<trov_modbus::Bytes> sent_frames;

    // A file in this test's scratch folder; sign() adds a matching CHECKSUM.
    std::filesystem::path write_file(const std::string& name, const configs::Json& object);
    static void sign(const std::filesystem::path& file);
    // The example configuration, signed with this build's key, in `folder`.
    void copy_signed_examples(const std::filesystem::path& folder);
    // An example file's object, without its CHECKSUM.
    static configs::Json example(const std::string& kind);

    std::filesystem::path temp_dir;
    devices_test::ScopedLog log;

private:
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<trov_modbus::Modbus> link_;
    std::unique_ptr<devices::ZeDAD> device_;
};

}  // namespace procedures_test
