/*
 * Gives each test a fresh scratch folder under /tmp, a simulator started with the test key and
 * short erase and restart times, and a Modbus link with a Ze-DAD driver connected to the
 * simulator's slave path. reconnect rebuilds the link and driver on the same simulator and clears
 * the recorded frames, which the link's feedback handler then refills with every frame it sends.
 * Test files are written as JSON and signed through sign_files. Example objects are read from the
 * source examples folder rather than the scratch copy. TearDown releases the driver, then the
 * link, then the simulator, and then removes the folder.
 */
#include "tests/procedures/sim_device.h"

#include "configs/json_file.h"
#include "configs/sign_tool.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace procedures_test {

namespace {

// The protocol's pauses, shortened: the simulator restarts in milliseconds.
void short_sleep(double seconds) {
    // Every pause is capped at 20 ms, so a 2 s pause lasts 0.02 s and a 5 ms pause stays 5 ms.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.02)));
}

const std::filesystem::path examples_dir = std::filesystem::path(FLASH_SOURCE_DIR) / "examples/zedad";

}  // namespace

void SimDeviceTest::SetUp() {
    char name[] = "/tmp/procedures_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so `name` then holds the real folder path; if it
    // fails, ASSERT leaves SetUp before temp_dir is set.
    ASSERT_NE(mkdtemp(name), nullptr);
    temp_dir = name;
}

void SimDeviceTest::TearDown() {
    // The driver holds the raw link pointer and the link talks to the simulator's terminal, so
    // they are released in that order.
    device_.reset();
    link_.reset();
    sim_.reset();
    std::filesystem::remove_all(temp_dir);
}

void SimDeviceTest::start_device(sim::Options options, double link_timeout) {
    options.factory_key = test_key;
    options.erase_time = std::chrono::milliseconds(20);
    options.restart_time = std::chrono::milliseconds(5);
    sim_ = std::make_unique<sim::Simulator>(options);
    sim_->start();
    reconnect(link_timeout);
}

void SimDeviceTest::reconnect(double link_timeout) {
    sent_frames.clear();
    device_.reset();
    // The old driver is reset before its link for the same reason, and before the new link is
    // opened on the same slave path.
    link_.reset();
    link_ = std::make_unique<trov_modbus::Modbus>(sim_->slave_path(), 19200, link_timeout);
    link_->register_feedback_handler([this](const trov_modbus::Feedback& f) {
        if (f.sent) sent_frames.push_back(*f.sent);
    });
    device_ = std::make_unique<devices::ZeDAD>(link_.get(), sim_->address(), test_key);
    device_->set_sleep(short_sleep);
}

std::filesystem::path SimDeviceTest::write_file(const std::string& name, const configs::Json& object) {
    const std::filesystem::path path = temp_dir / name;
    std::filesystem::create_directories(path.parent_path());
    configs::write_json_file(path.string(), object);
    return path;
}

void SimDeviceTest::sign(const std::filesystem::path& file) {
    std::ostringstream out, err;
    ASSERT_EQ(configs::sign_files({file.string()}, out, err), 0) << err.str();
}

void SimDeviceTest::copy_signed_examples(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& e : std::filesystem::directory_iterator(examples_dir)) {
        const std::filesystem::path copy = folder / e.path().filename();
        std::filesystem::copy_file(e.path(), copy);
        sign(copy);
    }
}

configs::Json SimDeviceTest::example(const std::string& kind) {
    configs::Json j = configs::read_json_file((examples_dir / ("Ze-DAD " + kind + " - example.json")).string());
    // CHECKSUM is dropped so a test can edit the object and sign it again.
    j.erase("CHECKSUM");
    return j;
}

}  // namespace procedures_test
