// A main window offscreen against the simulated Ze-DAD on a pseudo-terminal.
#pragma once
#include "configs/configurations.h"
#include "configs/device_factory.h"
#include "devices/device.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/log_widget.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/supervision_panel.h"
#include "gui/main_window/view.h"
#include "gui/tools/tool_windows.h"
#include "sim/simulator.h"
#include "trov_modbus/modbus.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

class ViewTest : public ::testing::Test {
protected:
    explicit ViewTest(const configs::Configuration& config = configs::zedad_customer_config(),
                      sim::Options options = {})
        : config_(config), sim_(std::move(options)) {}

    void SetUp() override {
        sim_.start();
        device_ = configs::create_device(config_, &link_);
        view_ = std::make_unique<gui::View>(link_, *device_, config_, gui::tool_openers(config_), QSize(1366, 768));
        // Requests happen only where a test asks for them.
        view_->set_tick_period(3600 * 1000);
    }
    void TearDown() override {
        view_.reset();
        sim_.stop();
    }

    // Chooses the simulator's port in the port panel.
    void choose_sim_port() {
        gui::set_port_hints({sim_.slave_path()});
        gui::ComWidget& com = *view_->com_widget();
        com.get_serial_list();
        for (std::size_t i = 0; i < com.ports().size(); ++i)
            if (com.ports()[i].name == sim_.slave_path()) com.port_list()->setCurrentIndex(static_cast<int>(i));
    }
    // Chooses the simulator's port in the port panel and opens it.
    void open_port() {
        choose_sim_port();
        view_->com_widget()->on_click_com_open();
        ASSERT_TRUE(link_.is_open());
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
    // Grants every setting and command right in the device's bitmap.
    void grant_all() {
        for (int w = 0; w < 16; ++w) sim_.set_holding_register(512 + w, 0xFFFF);
    }

    gui::SettingRowsPanel& rows() const { return view_->setting_rows(); }

    const configs::Configuration& config_;
    sim::Simulator sim_;
    trov_modbus::Modbus link_{std::nullopt, 19200, 0.1};
    std::unique_ptr<devices::Device> device_;
    std::unique_ptr<gui::View> view_;
};
