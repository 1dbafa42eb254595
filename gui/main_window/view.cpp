// Construction of the main window: logging checks, register lists and every
// panel with its texts, widths and initial states.
#include "gui/main_window/view.h"

#include "configs/configuration.h"
#include "configs/device_factory.h"
#include "configs/factory.h"
#include "configs/selection.h"
#include "devices/device.h"
#include "gui/main_window/com_widget.h"
#include "gui/main_window/commands_panel.h"
#include "gui/main_window/flags_panel.h"
#include "gui/main_window/frames.h"
#include "gui/main_window/log_widget.h"
#include "gui/main_window/setting_rows_panel.h"
#include "gui/main_window/supervision_panel.h"
#include "gui/widgets/scrollable_frame.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/register_lists.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

View::View(trov_modbus::Modbus& link, devices::Device& device, const configs::Configuration& config,
           ToolOpeners tools, std::optional<int> screen_height)
    : link_(link), device_(device), config_(config), tools_(std::move(tools)) {
    setWindowTitle(qs(config_.title));
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    setFont(font);

    for (const std::string& flag : configs::missing_flag_labels(config_, device_))
        logging::error("Flag " + flag + " not found in registers' definition");
    ro_list_ = procedures::build_object_list(config_.supervision_reg_list, device_.reg_list, config_);
    std::vector<std::string> rw_names = config_.factory_reg_list.value_or(std::vector<std::string>{});
    rw_names.insert(rw_names.end(), config_.setting_reg_list.begin(), config_.setting_reg_list.end());
    rw_list_ = procedures::build_object_list(rw_names, device_.reg_list, config_);
    diag_list_ = procedures::build_object_list(config_.diag_reg_list, device_.reg_list, config_);

    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    logging::debug("Sreen size = " + std::to_string(screen.width()) + ", " + std::to_string(screen.height()));
    screen_height_ = screen_height.value_or(screen.height());
    scrolled_ = !(config_.RELEASE == "customer" || screen_height_ >= 1080);

    creer_widgets();
    link_.register_feedback_handler([this](const trov_modbus::Feedback& r) { GUI_output_handler(r); });
}

View::~View() {
    // The link outlives the window; it must not call back into it.
    link_.register_feedback_handler({});
}

void View::creer_widgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(build_top_frame());

    auto* centre_grid = new QGridLayout;
    centre_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    if (scrolled_) {
        auto* frame = new VerticalScrolledFrame;
        frame->interior()->setLayout(centre_grid);
        centre_ = frame;
        layout->addWidget(frame, 1);
    } else {
        centre_ = new QWidget;
        centre_->setLayout(centre_grid);
        layout->addWidget(centre_);
    }
    build_centre(centre_grid);

    log_widget_ = new LogWidget(nullptr, "Logs", config_.LOG_HEIGHT, 80, logging::INFO);
    layout->addWidget(log_widget_);

    if (scrolled_) {
        // Resizable in height only; starts as tall as the screen allows.
        constexpr int window_decorations = 60;
        setFixedWidth(sizeHint().width());
        resize(width(), std::min(sizeHint().height(), screen_height_ - window_decorations));
    } else {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    set_open_only_enabled(false);
    supervision_->read_button()->setEnabled(true);
    if (force_unlock_) force_unlock_->setEnabled(true);

    tick_ = new QTimer(this);
    tick_->setSingleShot(true);
    connect(tick_, &QTimer::timeout, this, &View::one_sec_tick);
    one_sec_tick();
}

QWidget* View::build_top_frame() {
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    com_widget_ = new ComWidget(nullptr, device_, "Modbus COM management", [this] { on_open_com(); },
                                [this] { on_close_com(); });
    row->addWidget(com_widget_);

    auto* menus = titled_frame("Menus", false);
    auto* menus_row = new QHBoxLayout(menus);
    for (const configs::item& entry : config_.top_menu_list) {
        auto* b = new QPushButton(qs(entry.label));
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, name = entry.name] { on_click_item(name); });
        menus_row->addWidget(b);
        menu_buttons_.push_back(b);
        if (entry.disable_on_closed_com) open_only_.push_back(b);
    }
    row->addWidget(menus);

    auto* controls = titled_frame("Controls", false);
    auto* controls_row = new QHBoxLayout(controls);
    autorefresh_ = new QCheckBox("Auto-Refresh");
    autorefresh_->setMinimumWidth(char_width(autorefresh_, 14));
    autorefresh_->setChecked(true);
    connect(autorefresh_, &QCheckBox::clicked, this, [this] { inhibit_refresh_ = false; });
    controls_row->addWidget(autorefresh_);
    if (configs::is_factory(config_)) {
        force_unlock_ = new QCheckBox("Force unlock");
        force_unlock_->setMinimumWidth(char_width(force_unlock_, 14));
        connect(force_unlock_, &QCheckBox::clicked, this, &View::on_click_force_unlock);
        controls_row->addWidget(force_unlock_);
        open_only_.push_back(force_unlock_);
    }
    row->addWidget(controls);
    row->addStretch();
    return top;
}

void View::build_centre(QGridLayout* grid) {
    const auto column = [&](const char* area) { return configs::area(config_, area).column; };

    commands_ = new CommandsPanel(device_, config_, configs::FACTORY_KEY);
    grid->addWidget(commands_, 0, column("COMMANDS"), Qt::AlignTop);
    for (QPushButton* b : commands_->buttons()) open_only_.push_back(b);

    setting_rows_ = new SettingRowsPanel(device_, rw_list_, config_, this);
    if (setting_rows_->factory_frame())
        grid->addWidget(setting_rows_->factory_frame(), 0, column("FACTORY_AREA"), Qt::AlignTop);
    const configs::item& setting_area = configs::area(config_, "SETTING_AREA");
    grid->addWidget(setting_rows_->setting_frame(), setting_area.row, setting_area.column, Qt::AlignTop);
    for (QWidget* w : setting_rows_->open_only_widgets()) open_only_.push_back(w);

    supervision_ = new SupervisionPanel(ro_list_);
    connect(supervision_->read_button(), &QPushButton::clicked, this, &View::read_all_ro);
    grid->addWidget(supervision_, 0, column("SUPERV_AREA"), Qt::AlignTop);
    open_only_.push_back(supervision_->read_button());

    flags_ = new FlagsPanel(ro_list_, config_);
    grid->addWidget(flags_, 0, column("FLAGS_AREA"), Qt::AlignTop);

    if (const configs::item* diag = configs::find_item(config_.area_list, "DIAG_AREA")) {
        diagnostics_ = new DiagnosticsPanel(device_, *diag, config_, diag_list_, link_errors_,
                                            [this](const std::string& name) { on_click_item(name); },
                                            device_.modbus_addr());
        grid->addWidget(diagnostics_, diag->row, diag->column, Qt::AlignTop);
        for (QWidget* w : diagnostics_->open_only_widgets()) open_only_.push_back(w);
    }
}

}  // namespace gui
