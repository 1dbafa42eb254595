#include "gui/main_window/com_widget.h"

#include "core/errors.h"
#include "devices/device.h"
#include "gui/main_window/rs485_controls.h"
#include "gui/session/gui_thread.h"
#include "gui/session/session_bridge.h"
#include "gui/widgets/led_widget.h"
#include "gui/widgets/remembered.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/bus_scan.h"
#include "trov_modbus/adapter_latency.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/port_details.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace gui {

namespace {

std::vector<std::string>& hint_store() {
    static std::vector<std::string> hints;
    return hints;
}

std::vector<std::string> split_colon_list(const char* text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ':');)
        if (!item.empty()) out.push_back(item);
    return out;
}

// Many adapters describe themselves as "n/a"; the name is more useful then.
QString choice_text(const trov_modbus::PortInfo& port) {
    if (port.description.empty() || port.description == "n/a") return QString::fromStdString(port.name);
    return QString::fromStdString(port.description);
}

// The port's name and what the device tree says of it: which of two
// adapters of one make it is, and whether its latency timer is too high.
QString port_tooltip(const trov_modbus::PortInfo& port, const std::string& sysfs_root) {
    const trov_modbus::PortDetails details = trov_modbus::port_details(port.name, sysfs_root);
    QString tip = QString::fromStdString(port.name);
    if (const std::string line = trov_modbus::details_line(details); !line.empty())
        tip += "\n" + QString::fromStdString(line);
    if (details.latency_advice) tip += "\n" + QString::fromStdString(*details.latency_advice);
    return tip;
}

}  // namespace

void PortList::showPopup() {
    Q_EMIT about_to_open();
    QComboBox::showPopup();
}

void set_port_hints(std::vector<std::string> paths) { hint_store() = std::move(paths); }

std::vector<std::string> port_hints() {
    std::vector<std::string> all = hint_store();
    for (auto& p : split_colon_list(std::getenv("FLASH_PORT_HINTS")))
        if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
    return all;
}

std::vector<trov_modbus::PortInfo> available_ports() {
    std::vector<trov_modbus::PortInfo> ports = trov_modbus::list_ports();
    for (const std::string& hint : port_hints()) {
        const bool listed = std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.name == hint; });
        if (!listed) ports.push_back({hint, hint});
    }
    return ports;
}

ComWidget::ComWidget(QWidget* parent, SessionBridge& session, const QString& text, std::function<void()> on_open,
                     std::function<void()> on_close)
    : QGroupBox(text, parent),
      session_(session),
      on_open_(std::move(on_open)),
      on_close_(std::move(on_close)),
      led_(new LedWidget(15)),
      port_list_(new PortList),
      open_button_(new QPushButton("Open")),
      address_(new StepSpinBox),
      scan_button_(new QPushButton("Scan")),
      rs485_(new Rs485Controls) {
    port_list_->setMinimumContentsLength(30);
    port_list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    address_->setRange(0, 255);
    address_->setValue(1);
    address_->setAlignment(Qt::AlignRight);
    address_->setStyleSheet("QSpinBox { background: white; }");
    address_->setFixedWidth(char_width(address_, 4) + 30);
    scan_button_->setEnabled(false);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(led_);
    layout->addWidget(port_list_);
    layout->addWidget(open_button_);
    layout->addWidget(new QLabel("Device Address"));
    layout->addWidget(address_);
    layout->addWidget(scan_button_);
    layout->addWidget(rs485_);

    connect(port_list_, &PortList::about_to_open, this, &ComWidget::get_serial_list);
    // The chosen port's details stay at hand once the list is closed.
    connect(port_list_, &QComboBox::currentIndexChanged, this,
            [this](int i) { port_list_->setToolTip(port_list_->itemData(i, Qt::ToolTipRole).toString()); });
    connect(open_button_, &QPushButton::clicked, this, &ComWidget::on_open_button);
    connect(scan_button_, &QPushButton::clicked, this, &ComWidget::on_scan_button);
    connect(address_, &StepSpinBox::stepped, this, &ComWidget::change_device_addr);
    // A typed address counts once the user confirms it, not only at the next arrow click.
    connect(address_, &QSpinBox::editingFinished, this, &ComWidget::change_device_addr);

    connect(port_list_, &QComboBox::activated, this, [this] { chosen_by_user_ = true; });
    connect(&session_, &SessionBridge::state_changed, this, &ComWidget::show_session);
    connect(&session_, &SessionBridge::port_lost, this, &ComWidget::on_port_lost);

    // The address and the port of the last run; a port named on the command
    // line (the simulator's, say) comes first. A remembered port that is not
    // offered now is not chosen, and is when it comes back.
    if (const QVariant address = remembered("port/address"); address.isValid()) {
        address_->setValue(address.toInt());
        change_device_addr();
    }
    remembered_port_ = remembered("port/name").toString().toStdString();
    restore_rs485();
    get_serial_list();
    if (const std::vector<std::string> hints = port_hints(); !hints.empty()) {
        choose_port(hints.front());
        chosen_by_user_ = true;
    }
}

bool ComWidget::choose_port(const std::string& name) {
    const auto offered = std::find_if(ports_.begin(), ports_.end(),
                                      [&](const trov_modbus::PortInfo& port) { return port.name == name; });
    if (offered == ports_.end()) return false;
    port_list_->setCurrentIndex(static_cast<int>(offered - ports_.begin()));
    return true;
}

void ComWidget::get_serial_list() {
    logging::debug("Get serial list");
    show_ports(available_ports());
}

void ComWidget::show_ports(std::vector<trov_modbus::PortInfo> ports) {
    const int chosen = port_list_->currentIndex();
    const std::string chosen_name = chosen >= 0 && chosen < static_cast<int>(ports_.size()) ? ports_[chosen].name : "";
    ports_ = std::move(ports);
    port_list_->clear();
    for (const auto& port : ports_) {
        port_list_->addItem(choice_text(port));
        port_list_->setItemData(port_list_->count() - 1, port_tooltip(port, sysfs_root_), Qt::ToolTipRole);
        logging::debug(port.name + " - " + port.description);
    }
    choose_port(chosen_name);
    // The port opened in an earlier run, where offered, unless the user (or
    // the command line) chose another.
    if (!chosen_by_user_) choose_port(remembered_port_);
    port_list_->setToolTip(port_list_->currentData(Qt::ToolTipRole).toString());
}

// The direction control tried last, refused or not: it belongs to the adapter
// on this desk, and the error at opening names the cure.
void ComWidget::remember_rs485() {
    const trov_modbus::Rs485Settings chosen = rs485_->settings();
    remember("port/rs485", QString::fromStdString(trov_modbus::rs485_mode_name(chosen.mode)));
    remember("port/rs485_delay_before_us", static_cast<qlonglong>(chosen.delay_before_us));
    remember("port/rs485_delay_after_us", static_cast<qlonglong>(chosen.delay_after_us));
}

void ComWidget::restore_rs485() {
    const QVariant mode = remembered("port/rs485");
    if (!mode.isValid()) return;
    const auto known = trov_modbus::rs485_mode_from_name(mode.toString().toStdString());
    if (!known) return;  // a store written by another version: keep the default
    trov_modbus::Rs485Settings settings;
    settings.mode = *known;
    settings.delay_before_us = remembered("port/rs485_delay_before_us").toLongLong();
    settings.delay_after_us = remembered("port/rs485_delay_after_us").toLongLong();
    rs485_->show_settings(settings);
}

void ComWidget::refresh_port_list() {
    if (is_open_ || port_list_->view()->isVisible()) return;
    std::vector<trov_modbus::PortInfo> ports = available_ports();
    const auto same_name = [](const trov_modbus::PortInfo& a, const trov_modbus::PortInfo& b) {
        return a.name == b.name;
    };
    if (std::equal(ports.begin(), ports.end(), ports_.begin(), ports_.end(), same_name)) return;
    show_ports(std::move(ports));
}

void ComWidget::on_open_button() {
    if (is_open_) on_click_com_close();
    else on_click_com_open();
}

void ComWidget::on_click_com_open() {
    const int chosen = port_list_->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(ports_.size())) {
        logging::error("Serial port error: no port chosen");
        led_->set_state(LedWidget::Colour::red, true);
        return;
    }
    const std::string port = ports_[chosen].name;
    const trov_modbus::Rs485Settings rs485 = rs485_->settings();
    remember_rs485();
    struct Opening {
        bool opened = false;
        std::optional<std::string> latency_advice;
    };
    session_.post<Opening>(
        this, {"Open"},
        [port, rs485, sysfs = sysfs_root_](session::JobContext& ctx) {
            Opening o;
            try {
                ctx.open_port(port, rs485);
            } catch (const core::IoError& exc) {
                logging::error(std::string("Serial port error: ") + exc.what());
                return o;
            }
            o.opened = true;
            logging::info("Connected to " + port);
            // A USB adapter's latency timer slows every reply; the user decides.
            if (const auto advice = trov_modbus::latency_advice(port, sysfs)) logging::warning(*advice);
            // Reached as every opening reaches it; what it is is said here, once.
            ctx.reach_device();
            return o;
        },
        [this, port](const Opening& o) {
            if (!o.opened) {
                led_->set_state(LedWidget::Colour::red, true);
                return;
            }
            remembered_port_ = port;
            remember("port/name", QString::fromStdString(port));
        });
}

void ComWidget::on_click_com_close() {
    // A scan under way ends at its next address, as with Stop.
    if (scan_job_) on_click_stop();
    session_.post(this, {"Close"}, [](session::JobContext& ctx) {
        logging::info("Disconnected");
        ctx.close_port();
    });
}

void ComWidget::on_port_lost(const QString& port) {
    logging::error("Serial port error: lost port " + port.toStdString() + " (device removed or disconnected)");
    led_->set_state(LedWidget::Colour::red, true);
}

void ComWidget::show_session(const session::SessionState& state) {
    if (state.open != is_open_) {
        is_open_ = state.open;
        if (is_open_) {
            show_opened();
            if (on_open_) on_open_();
        } else {
            // A port that closed itself keeps its red lamp.
            if (!state.port_lost) led_->set_state(LedWidget::Colour::grey, false);
            show_closed();
            if (on_close_) on_close_();
        }
    }
    // A close waiting for the jobs before it is not asked twice.
    const bool closing = std::find(state.waiting.begin(), state.waiting.end(), "Close") != state.waiting.end();
    open_button_->setEnabled(!closing);
}

void ComWidget::show_opened() {
    led_->set_state(LedWidget::Colour::green, true);
    port_list_->setEnabled(false);
    rs485_->setEnabled(false);
    open_button_->setText("Close");
    scan_button_->setEnabled(true);
}

void ComWidget::show_closed() {
    open_button_->setText("Open");
    port_list_->setEnabled(true);
    rs485_->setEnabled(true);
    scan_button_->setEnabled(false);
}

void ComWidget::change_device_addr() {
    const int address = address_->value();
    session_.post<bool>(
        this, {"Address " + std::to_string(address)},
        [address](session::JobContext& ctx) {
            if (address == ctx.device().modbus_addr()) return true;
            try {
                ctx.set_address(address);
            } catch (const core::ValueError& exc) {
                logging::error(std::string("Invalid modbus address: ") + exc.what());
                return false;
            }
            // Another address is another device: checked as at an opening.
            if (ctx.link().is_open()) ctx.reach_device();
            return true;
        },
        [address](bool taken) {
            if (taken) remember("port/address", address);
        });
}

void ComWidget::on_scan_button() {
    if (scan_job_) on_click_stop();
    else on_click_scan();
}

void ComWidget::on_click_scan() {
    scan_button_->setText("Stop");
    const int start = address_->value();
    const QPointer<StepSpinBox> box = address_;
    scan_job_ = session_.post<procedures::ScanResult>(
        this, {"Scan", session::Use::read, true},
        [start, box](session::JobContext& ctx) {
            const procedures::ScanResult result =
                procedures::scan(ctx.device(), start,
                                 {[&ctx, box](int addr) {
                                      ctx.set_address(addr);
                                      post_to_gui(box, [box, addr] { box->setValue(addr); });
                                  },
                                  [&ctx] { return ctx.stop_requested(); }});
            // The window now talks to the device found, or to the one the
            // scan stopped at: checked as at an opening.
            try {
                if (ctx.link().is_open()) ctx.reach_device();
            } catch (const core::IoError&) {
                // The port went away: the session says so.
            }
            return result;
        },
        [this](const procedures::ScanResult& result) {
            address_->setValue(result.address);
            if (result.found) remember("port/address", result.address);
            end_scan();
        },
        [this](const std::string&) { end_scan(); });
}

void ComWidget::end_scan() {
    scan_job_.reset();
    scan_button_->setText("Scan");
}

void ComWidget::on_click_stop() {
    if (!scan_job_) return;
    // Not begun yet: it never will; under way: it ends after this address.
    if (session_.session().cancel(*scan_job_)) end_scan();
    else session_.session().request_stop();
}

}  // namespace gui
