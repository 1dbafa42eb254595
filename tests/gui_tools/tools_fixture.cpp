#include "tests/gui_tools/tools_fixture.h"

#include "configs/sign_tool.h"
#include "devices/mv_device.h"
#include "devices/rize_device.h"
#include "devices/rize_device_1x.h"
#include "devices/zedad_device.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tools_test {

namespace {

// Protocol pauses (bootloader retries, the wait after APP) shortened so
// that the tests run in seconds; the simulator keeps its own timing.
void short_sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.05)));
}

}  // namespace

bool CapturedLog::has(int level, const std::string& message) const { return count(level, message) > 0; }

bool CapturedLog::has_containing(int level, const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& l) { return l.level == level && l.message.find(part) != std::string::npos; });
}

int CapturedLog::count(int level, const std::string& message) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const Line& l) { return l.level == level && l.message == message; }));
}

void ToolsTest::SetUp() {
    saved_level_ = logging::logger().level();
    logging::logger().set_level(logging::DEBUG);
    logging::logger().add_handler(log);
    char name[] = "/tmp/gui_tools_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    temp_dir = name;
}

void ToolsTest::TearDown() {
    logging::logger().remove_handler(log);
    logging::logger().set_level(saved_level_);
    device_.reset();
    link_.reset();
    sim_.reset();
    std::filesystem::remove_all(temp_dir);
}

void ToolsTest::start_device(sim::Options options, double link_timeout) {
    options.factory_key = configs::FACTORY_KEY;
    kind_ = options.kind;
    sim_ = std::make_unique<sim::Simulator>(options);
    sim_->start();
    reconnect(link_timeout);
}

void ToolsTest::reconnect(double link_timeout) {
    sent_frames.clear();
    device_.reset();
    link_.reset();
    link_ = std::make_unique<trov_modbus::Modbus>(sim_->slave_path(), 19200, link_timeout);
    link_->register_feedback_handler([this](const trov_modbus::Feedback& f) {
        if (f.sent) sent_frames.push_back(*f.sent);
    });
    if (kind_ == "rize2")
        device_ = std::make_unique<devices::rize_device::RiZE>(link_.get(), sim_->address(), configs::FACTORY_KEY);
    else if (kind_ == "rize1")
        device_ = std::make_unique<devices::rize_device_1x::RiZE>(link_.get(), sim_->address(), configs::FACTORY_KEY);
    else if (kind_ == "morvane")
        device_ = std::make_unique<devices::MV>(link_.get(), sim_->address(), configs::FACTORY_KEY);
    else device_ = std::make_unique<devices::ZeDAD>(link_.get(), sim_->address(), configs::FACTORY_KEY);
    device_->set_sleep(short_sleep);
}

gui::FileChoosers ToolsTest::choosers() {
    const auto next = [this] {
        if (chosen.empty()) return QString();
        QString path = chosen.front();
        chosen.pop_front();
        return path;
    };
    gui::FileChoosers c;
    c.open_file = [next](QWidget*, const QString&, const QString&) { return next(); };
    c.open_folder = [next](QWidget*, const QString&) { return next(); };
    c.save_file = [this, next](QWidget*, const QString&, const QString&, const QString&, const QString& proposed) {
        proposed_names.push_back(proposed);
        // A queued folder (ending in '/') takes the proposed name, as a user accepting it.
        const QString path = next();
        return path.endsWith('/') ? path + proposed : path;
    };
    return c;
}

std::filesystem::path ToolsTest::write_file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = temp_dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
}

void ToolsTest::copy_signed_examples(const std::filesystem::path& folder, const std::string& kind) {
    std::filesystem::create_directories(folder);
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(FLASH_SOURCE_DIR) / "examples" / kind)) {
        const std::filesystem::path copy = folder / e.path().filename();
        std::filesystem::copy_file(e.path(), copy);
        sign(copy);
    }
}

void ToolsTest::sign(const std::filesystem::path& file) {
    std::ostringstream out, err;
    ASSERT_EQ(configs::sign_files({file.string()}, out, err), 0) << err.str();
}

int ToolsTest::address_of(const std::string& name) const { return device_->find_register(name).address; }

}  // namespace tools_test
