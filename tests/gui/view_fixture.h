// A main window offscreen against the simulated Ze-DAD on a pseudo-terminal,
// through a device session.
#pragma once
#include "tests/gui/session_harness.h"

#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/log_widget.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/supervision_panel.h"
#include "gui/main_window/view.h"
#include "gui/tools/tool_windows.h"
#include "devices/kinds.h"
#include "procedures/device_check.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The reads the simulator received, from its trace; and addresses it
// refuses to read, as a device without them would.
class BusWitness {
public:
    struct Read {
        int first = 0;
        int count = 0;
        bool covers(int address) const { return address >= first && address < first + count; }
    };

    sim::Options watching(sim::Options options) {
        options.trace = [this](const std::string& line) { on_line(line); };
        return options;
    }
    void attach(sim::Simulator* simulator) { simulator_ = simulator; }

    void refuse_reads_of(int address) {
        const std::lock_guard lock(mutex_);
        refused_.insert(address);
    }
    std::vector<Read> reads() const {
        const std::lock_guard lock(mutex_);
        return reads_;
    }
    void forget_reads() {
        const std::lock_guard lock(mutex_);
        reads_.clear();
        frames_.clear();
    }
    // Every request received, as "01 06 00 08 ..." (address, function, ...).
    std::vector<std::string> frames() const {
        const std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    // "rx 01 03 00 08 00 01 C5 C8": a read of one word at 8.
    void on_line(const std::string& line) {
        if (line.rfind("rx ", 0) != 0) return;
        {
            const std::lock_guard lock(mutex_);
            frames_.push_back(line.substr(3));
        }
        std::istringstream in(line.substr(3));
        std::vector<int> bytes;
        for (std::string token; in >> token && token.size() == 2 && std::isxdigit(token[0]) && std::isxdigit(token[1]);)
            bytes.push_back(std::stoi(token, nullptr, 16));
        if (bytes.size() != 8 || bytes[1] != 3) return;
        const Read read{bytes[2] * 256 + bytes[3], bytes[4] * 256 + bytes[5]};
        const std::lock_guard lock(mutex_);
        reads_.push_back(read);
        for (int address : refused_)
            if (read.covers(address) && simulator_)
                simulator_->inject({.kind = sim::FaultKind::exception, .exception_code = 2});
    }

    mutable std::mutex mutex_;
    std::vector<Read> reads_;
    std::vector<std::string> frames_;
    std::set<int> refused_;
    sim::Simulator* simulator_ = nullptr;
};

class ViewTest : public ::testing::Test {
protected:
    explicit ViewTest(const configs::Configuration& config = configs::zedad_customer_config(),
                      sim::Options options = {})
        : config_(config), sim_(bus_.watching(std::move(options))) {
        bus_.attach(&sim_);
    }

    void SetUp() override {
        sim_.start();
        harness_ = std::make_unique<gui_test::SessionHarness>(config_);
        device_ = harness_->device;
        view_ = std::make_unique<gui::View>(*harness_->bridge, config_, gui::tool_openers(config_), QSize(1366, 768));
        // Requests happen only where a test asks for them.
        view_->set_tick_period(3600 * 1000);
        settle();
    }
    void TearDown() override {
        settle();
        view_.reset();
        harness_.reset();
        sim_.stop();
    }

    // Every job posted is done and what it came to is shown.
    void settle() { harness_->settle(); }
    session::DeviceSession& session() { return *harness_->session; }
    bool is_open() const { return harness_->state().open; }
    devices::KindVerdict verdict() const { return harness_->state().verdict.verdict; }
    // A request of the test's own, through the session.
    session::JobEnd run_job(session::Use use, const std::function<void(session::JobContext&)>& work) {
        return harness_->run(use, work);
    }

    // Chooses the simulator's port in the port panel.
    void choose_sim_port() {
        gui::set_port_hints({sim_.slave_path()});
        gui::ComWidget& com = *view_->com_widget();
        com.get_serial_list();
        com.choose_port(sim_.slave_path());
    }
    // Chooses the simulator's port in the port panel and opens it.
    void open_port() {
        choose_sim_port();
        view_->com_widget()->on_click_com_open();
        settle();
        ASSERT_TRUE(is_open());
    }

    QString log_text() const { return view_->log_widget()->text_area()->toPlainText(); }
    int row_of(const std::string& name) const {
        const gui::SettingRowsPanel& rows = view_->setting_rows();
        for (int i = 0; i < rows.rows(); ++i)
            if (rows.rw_register(i).name == name) return i;
        ADD_FAILURE() << name << " not shown";
        return -1;
    }
    int ro_row_of(const std::string& name) const {
        const gui::SupervisionPanel& supervision = view_->supervision();
        for (int i = 0; i < supervision.rows(); ++i)
            if (supervision.reg(i).name == name) return i;
        ADD_FAILURE() << name << " not shown";
        return -1;
    }
    // The device refuses to give the row, as one without that register would.
    void refuse_row(const std::string& name) {
        const int address = static_cast<int>(rows().rw_register(row_of(name)).address);
        if (is_probe(address)) ADD_FAILURE() << name << " tells the kinds apart: refusing it changes the kind check";
        bus_.refuse_reads_of(address);
    }
    // The setting rows a read reached, beside those the kind check reads.
    std::vector<std::string> rows_read() const {
        std::vector<std::string> names;
        const std::vector<BusWitness::Read> reads = bus_.reads();
        for (const devices::Register* reg : rows().registers()) {
            const int address = static_cast<int>(reg->address);
            if (is_probe(address)) continue;
            if (std::any_of(reads.begin(), reads.end(), [&](const BusWitness::Read& r) { return r.covers(address); }))
                names.push_back(reg->name);
        }
        return names;
    }
    static bool is_probe(int address) {
        const std::vector<int> probes = procedures::kind_probe_addresses(devices::all_kinds());
        return std::find(probes.begin(), probes.end(), address) != probes.end();
    }

    // Grants every setting and command right in the device's bitmap.
    void grant_all() {
        for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0xFFFF);
    }

    gui::SettingRowsPanel& rows() const { return view_->setting_rows(); }

    const configs::Configuration& config_;
    BusWitness bus_;
    sim::Simulator sim_;
    std::unique_ptr<gui_test::SessionHarness> harness_;
    devices::Device* device_ = nullptr;  // the map, inside the session
    std::unique_ptr<gui::View> view_;
};
