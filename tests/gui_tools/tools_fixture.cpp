/*
 * Implements the fixture that puts a simulated device on a pseudo-terminal behind a session
 * harness, and records what passes between them. SetUp installs the log capture and the holding
 * probe and makes the temp folder. start_device builds the simulator with its trace tapped twice,
 * then open_session opens the port and reaches the device in a job, taps the link's sent traffic,
 * and clears everything the opening left. TearDown settles pending jobs, fails on console output,
 * and releases the harness before the simulator. The frame helpers parse the simulator's hex trace
 * text.
 */
#include "tests/gui_tools/tools_fixture.h"

#include "configs/configurations.h"
#include "configs/sign_tool.h"
#include "gui/main_window/application.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/view.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace tools_test {

namespace {

// Protocol pauses (bootloader retries, the wait after APP) shortened so
// that the tests run in seconds; the simulator keeps its own timing.
void short_sleep(double seconds) {
    // Every pause is capped at 0.05 s: a 2 s bootloader retry waits 0.05 s, while 0.01 s stays
    // 0.01 s.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.05)));
}

// The factory build of a simulated kind: its driver knows every register.
const configs::Configuration& factory_config_of(const std::string& kind) {
    // Any other name, the empty one included, falls through to the Ze-DAD factory build.
    if (kind == "rize2") return configs::rize2_factory_config();
    if (kind == "rize1") return configs::rize1_factory_config();
    if (kind == "morvane") return configs::morvane_factory_config();
    return configs::zedad_factory_config();
}

}  // namespace

// Samples the session's state each time a line is logged off the windows'
// thread, that is by a job.
class ToolsTest::HoldingProbe : public logging::Handler {
public:
    // Atomic because emit reads it on job threads while the test thread swaps it; null stops
    // sampling.
    void watch(session::DeviceSession* session) { session_ = session; }
    std::vector<bool> samples() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }
    void forget() {
        const std::lock_guard lock(mutex_);
        samples_.clear();
    }

protected:
    // Lines logged on the thread that built the probe (the test's, taken as the windows' thread)
    // are skipped, so only job lines sample the holding state.
    void emit(const logging::Record&) override {
        session::DeviceSession* session = session_;
        if (!session || std::this_thread::get_id() == windows_thread_) return;
        const bool holding = session->state().holding;
        const std::lock_guard lock(mutex_);
        samples_.push_back(holding);
    }

private:
    const std::thread::id windows_thread_ = std::this_thread::get_id();
    std::atomic<session::DeviceSession*> session_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<bool> samples_;
};

std::vector<CapturedLog::Line> CapturedLog::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

std::string CapturedLog::last() const {
    const std::lock_guard lock(mutex_);
    // Returns an empty string when nothing was logged.
    return lines_.empty() ? std::string() : lines_.back().message;
}

void CapturedLog::clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

// Needs an exact message match at that level; has_containing matches a substring instead.
bool CapturedLog::has(int level, const std::string& message) const { return count(level, message) > 0; }

bool CapturedLog::has_containing(int level, const std::string& part) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.level == level && l.message.find(part) != std::string::npos; });
}

int CapturedLog::count(int level, const std::string& message) const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const Line& l) { return l.level == level && l.message == message; }));
}

sim::Options ReceivedFrames::watching(sim::Options options) {
    // Any trace already in the options runs first. Only "rx " lines are kept, with the prefix
    // stripped. The hook runs with the mutex held, so it must not call back into this object.
    options.trace = [this, also = options.trace](const std::string& line) {
        if (also) also(line);
        if (line.rfind("rx ", 0) != 0) return;
        const std::lock_guard lock(mutex_);
        frames_.push_back(line.substr(3));
        if (hook_) hook_(frames_.back());
    };
    return options;
}

void ReceivedFrames::set_hook(std::function<void(const std::string&)> hook) {
    const std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> ReceivedFrames::frames() const {
    const std::lock_guard lock(mutex_);
    return frames_;
}

void ReceivedFrames::forget() {
    const std::lock_guard lock(mutex_);
    frames_.clear();
}

int function_of(const std::string& frame) {
    // The trace writes bytes as two hex digits plus a space, so chars 3–4 hold the function: "01
    // 05 …" gives 5. Anything shorter than 5 chars gives -1.
    return frame.size() >= 5 ? std::stoi(frame.substr(3, 2), nullptr, 16) : -1;
}

int address_in(const std::string& frame) {
    if (frame.size() < 11) return -1;
    // Bytes 2 and 3 form a big-endian address: "01 03 08 00 …" gives 0x08·256 + 0x00 = 2048.
    return std::stoi(frame.substr(6, 2), nullptr, 16) * 256 + std::stoi(frame.substr(9, 2), nullptr, 16);
}

bool reads_register(const std::string& frame, int address) {
    if (function_of(frame) != 3 || frame.size() < 17) return false;
    const int first = address_in(frame);
    // Bytes 4 and 5 give the register count: first 2048 with count 64 covers 2048 to 2111
    // inclusive.
    const int count = std::stoi(frame.substr(12, 2), nullptr, 16) * 256 + std::stoi(frame.substr(15, 2), nullptr, 16);
    return address >= first && address < first + count;
}

void ToolsTest::SetUp() {
    // Restored in TearDown so that DEBUG capture does not leak into other tests.
    saved_level_ = logging::logger().level();
    logging::logger().set_level(logging::DEBUG);
    logging::logger().add_handler(log);
    holding_probe_ = std::make_shared<HoldingProbe>();
    logging::logger().add_handler(holding_probe_);
    gui::Application::set_console(&console_);
    // mkdtemp rewrites the XXXXXX in place. On failure the ASSERT returns from SetUp before
    // temp_dir is set.
    char name[] = "/tmp/gui_tools_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    temp_dir = name;
}

void ToolsTest::TearDown() {
    // Settling first lets queued jobs finish, so their console output is caught by the check
    // below.
    if (harness_) settle();
    EXPECT_EQ(console_.str(), "") << "an error a job let escape";
    // The probe stops watching before the session is destroyed, so a late job line cannot reach a
    // freed session. The harness goes before the simulator it talks to.
    holding_probe_->watch(nullptr);
    harness_.reset();
    sim_.reset();
    // Cleared because the hook may capture the finished test.
    received_.set_hook({});
    gui::Application::set_console(nullptr);
    logging::logger().remove_handler(holding_probe_);
    logging::logger().remove_handler(log);
    logging::logger().set_level(saved_level_);
    std::filesystem::remove_all(temp_dir);
}

void ToolsTest::start_device(sim::Options options, double link_timeout, const configs::Configuration* config) {
    // The windows of an earlier device go with its session.
    holding_probe_->watch(nullptr);
    harness_.reset();
    options.factory_key = configs::FACTORY_KEY;
    config_ = config ? config : &factory_config_of(options.kind);
    received_.forget();
    requests_ = std::make_unique<sim_testing::ReceivedRequests>();
    // requests_ wraps the caller's trace and received_ wraps the result, so each rx line reaches
    // the caller's trace, then ReceivedRequests, then frames_.
    sim_ = std::make_unique<sim::Simulator>(received_.watching(requests_->watching(options)));
    sim_->start();
    open_session(link_timeout);
}

void ToolsTest::start_other_kind(sim::Options options) {
    options.kind = "rize1";
    // The Ri-ZE 1.x is reached through the Ri-ZE 2.x factory driver, and the opening must judge it
    // to be of another kind.
    start_device(options, 0.1, &configs::rize2_factory_config());
    EXPECT_EQ(state().verdict.verdict, devices::KindVerdict::other_kind);
}

void ToolsTest::reconnect(double link_timeout) {
    holding_probe_->watch(nullptr);
    harness_.reset();
    open_session(link_timeout);
}

void ToolsTest::open_session(double link_timeout) {
    harness_ = std::make_unique<gui_test::SessionHarness>(*config_, link_timeout, configs::FACTORY_KEY);
    harness_->device->set_sleep(short_sleep);
    // Only feedback carrying a sent frame is recorded; replies alone are ignored.
    session().set_traffic_tap([this](const trov_modbus::Feedback& f) {
        if (!f.sent) return;
        const std::lock_guard lock(sent_mutex_);
        sent_.push_back(*f.sent);
    });
    const int address = sim_->address();
    const std::string port = sim_->slave_path();
    const session::JobEnd opened = run(session::Use::read, [&](session::JobContext& ctx) {
        ctx.set_address(address);
        ctx.open_port(port, {});
        // The device is reached at the usual time-out whatever the test's own:
        // a verdict made must not hang on how fast the simulator's thread runs.
        ctx.link().set_timeout(std::max(link_timeout, 0.1));
        ctx.reach_device();
        ctx.link().set_timeout(link_timeout);
    });
    EXPECT_EQ(opened.status, session::JobStatus::done) << opened.why;
    EXPECT_FALSE(opened.error) << "the port did not open";
    // What the opening sent and logged is the fixture's, not the test's.
    forget_sent_frames();
    log->clear();
    holding_probe_->watch(harness_->session.get());
    holding_probe_->forget();
}

std::unique_ptr<gui::View> ToolsTest::open_view(const configs::Configuration& config) {
    auto view = std::make_unique<gui::View>(bridge(), config, gui::tool_openers(config));
    // Requests happen only where a test asks for them.
    view->set_tick_period(3600 * 1000);
    open_through_panel(*view);
    return view;
}

void ToolsTest::open_through_panel(gui::View& view) {
    // The port is closed first so the panel opens it afresh, as a user would.
    if (state().open) run(session::Use::read, [](session::JobContext& ctx) { ctx.close_port(); });
    // The hint lists the simulator's slave only while the panel enumerates ports; it is cleared
    // right after.
    gui::set_port_hints({sim_->slave_path()});
    gui::ComWidget& com = *view.com_widget();
    com.get_serial_list();
    com.choose_port(sim_->slave_path());
    com.on_click_com_open();
    settle();
    gui::set_port_hints({});
    EXPECT_TRUE(state().open);
    EXPECT_TRUE(com.is_open());
    log->clear();
    forget_sent_frames();
    forget_holding_samples();
}

long ToolsTest::link_rate() {
    long rate = 0;
    run(session::Use::read, [&](session::JobContext& ctx) { rate = ctx.link().baudrate(); });
    return rate;
}

std::vector<bool> ToolsTest::holding_at_job_lines() const { return holding_probe_->samples(); }

void ToolsTest::forget_holding_samples() { holding_probe_->forget(); }

// Fails when no job line was sampled, when any line was logged with the windows free, or when the
// session or bridge is still holding.
testing::AssertionResult ToolsTest::held_while_running() const {
    const std::vector<bool> samples = holding_at_job_lines();
    if (samples.empty()) return testing::AssertionFailure() << "no job logged a line";
    const auto free = std::count(samples.begin(), samples.end(), false);
    if (free > 0)
        return testing::AssertionFailure() << free << " of " << samples.size() << " lines with the windows free";
    if (harness_->state().holding || harness_->bridge->state().holding)
        return testing::AssertionFailure() << "still held after the job";
    return testing::AssertionSuccess();
}

std::vector<trov_modbus::Bytes> ToolsTest::sent_frames() const {
    const std::lock_guard lock(sent_mutex_);
    return sent_;
}

void ToolsTest::forget_sent_frames() {
    const std::lock_guard lock(sent_mutex_);
    sent_.clear();
}

int ToolsTest::coil_of(const std::string& command) const {
    // A linear search of the driver's command list; an unknown name fails the test and yields -1.
    for (const devices::Cmd& c : harness_->device->cmd_list)
        if (c.name == command) return static_cast<int>(c.address);
    ADD_FAILURE() << "no command " << command;
    return -1;
}

bool ToolsTest::is_unlock(const std::string& frame) const {
    // The trace hides the key an UNLOCK carries.
    return function_of(frame) == 5 && address_in(frame) == coil_of("UNLOCK") && frame.substr(12, 5) == "** **";
}

bool ToolsTest::is_lock(const std::string& frame) const {
    return function_of(frame) == 5 && address_in(frame) == coil_of("LOCK") && frame.substr(12, 5) == "00 00";
}

std::string ToolsTest::take_unhandled_errors() {
    std::string errors = console_.str();
    // Emptying the stream hands each error over once and keeps TearDown's console check passing.
    console_.str({});
    return errors;
}

gui::FileChoosers ToolsTest::choosers() {
    // Each dialog pops the queue front; an empty queue answers an empty path, meaning cancelled.
    const auto next = [this] {
        if (chosen.empty()) return QString();
        QString path = chosen.front();
        chosen.pop_front();
        return path;
    };
    gui::FileChoosers c;
    c.open_file = [next](QWidget*, const QString&, const QString&) { return next(); };
    c.open_folder = [next](QWidget*, const QString&) { return next(); };
    // The proposed name is recorded even when the dialog is cancelled.
    c.save_file = [this, next](QWidget*, const QString&, const QString&, const QString&, const QString& proposed) {
        proposed_names.push_back(proposed);
        // A queued folder (ending in '/') takes the proposed name, as a user accepting it.
        const QString path = next();
        // With "/tmp/d/" queued and "Ri-ZE ET - SN 5 x.json" proposed, the result is "/tmp/d/Ri-ZE
        // ET - SN 5 x.json".
        return path.endsWith('/') ? path + proposed : path;
    };
    return c;
}

std::filesystem::path ToolsTest::write_file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = temp_dir / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return.
    std::ofstream(path) << text;
    return path;
}

void ToolsTest::copy_signed_examples(const std::filesystem::path& folder, const std::string& kind) {
    std::filesystem::create_directories(folder);
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(FLASH_SOURCE_DIR) / "examples" / kind)) {
        const std::filesystem::path copy = folder / e.path().filename();
        // copy_file with default options throws if the copy already exists, so the folder must not
        // already hold these names.
        std::filesystem::copy_file(e.path(), copy);
        sign(copy);
    }
}

void ToolsTest::sign(const std::filesystem::path& file) {
    std::ostringstream out, err;
    // A failed ASSERT returns only from sign, and the test carries on with the file unsigned.
    ASSERT_EQ(configs::sign_files({file.string()}, out, err), 0) << err.str();
}

int ToolsTest::address_of(const std::string& name) const { return harness_->device->find_register(name).address; }

}  // namespace tools_test
