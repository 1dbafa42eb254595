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
#include "gui/main_window/traffic_toggle.h"
#include "gui/session/session_bridge.h"
#include "gui/trends/trend_store.h"
#include "gui/trends/trends_window.h"
#include "gui/widgets/remembered.h"
#include "gui/widgets/scrollable_frame.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/register_lists.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

namespace {

// What a window manager's title bar and frame take, and, on a screen whose
// size is all that is known, a desktop panel as well.
constexpr QSize decorations{8, 32};
constexpr QSize decorations_and_panel{8, 60};

// The room the window has on the screen it opens on.
QSize room_on_screen(std::optional<QSize> screen) {
    if (screen) return *screen - decorations_and_panel;
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return s->availableGeometry().size().boundedTo(s->size() - decorations_and_panel + decorations) - decorations;
}

// The log level chosen in an earlier run, and each new choice kept.
void remember_log_level(LogWidget* log) {
    QComboBox* levels = log->level_list();
    const QString level = remembered("log/level").toString();
    if (levels->findText(level) >= 0) {
        levels->setCurrentText(level);
        log->change_level();
    }
    QObject::connect(levels, &QComboBox::activated, log, [levels] { remember("log/level", levels->currentText()); });
}

}  // namespace

View::View(SessionBridge& session, const configs::Configuration& config, ToolOpeners tools, std::optional<QSize> screen)
    : session_(session), config_(config), tools_(std::move(tools)), state_(session.state()) {
    // The map only: the registers the panels show.
    devices::Device& device = session_.map();
    setWindowTitle(qs(config_.title));
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    setFont(font);

    for (const std::string& flag : configs::missing_flag_labels(config_, device))
        logging::error("Flag " + flag + " not found in registers' definition");
    ro_list_ = procedures::build_object_list(config_.supervision_reg_list, device.reg_list);
    std::vector<std::string> rw_names = config_.factory_reg_list.value_or(std::vector<std::string>{});
    rw_names.insert(rw_names.end(), config_.setting_reg_list.begin(), config_.setting_reg_list.end());
    rw_list_ = procedures::build_object_list(rw_names, device.reg_list);
    diag_list_ = procedures::build_object_list(config_.diag_reg_list, device.reg_list);
    trends_ = std::make_unique<TrendStore>(ro_list_);

    const QSize size =
        screen.value_or(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize());
    logging::debug("Sreen size = " + std::to_string(size.width()) + ", " + std::to_string(size.height()));
    room_ = room_on_screen(screen);
    // A factory build's centre scrolls below 1080 pixels whatever it holds.
    scrolled_ = config_.RELEASE != "customer" && size.height() < 1080;

    creer_widgets();
    connect(&session_, &SessionBridge::state_changed, this, &View::on_session_state);
    connect(&session_, &SessionBridge::device_reached, this, &View::on_device_reached);
    connect(&session_, &SessionBridge::link_event, this, &View::on_link_event);
    session_.set_feedback_handler([this](const trov_modbus::Feedback& r) { GUI_output_handler(r); });
}

View::~View() {
    // The trends window reads the history, which goes before the children do.
    delete trends_window_;
    // The session outlives the window; it must not call back into it.
    session_.set_feedback_handler({});
}

void View::creer_widgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    QWidget* top = build_top_frame();
    layout->addWidget(top);

    auto* centre_grid = new QGridLayout;
    centre_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    centre_grid->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setLayout(centre_grid);
    build_centre(centre_grid);
    layout->addWidget(content);

    log_widget_ = new LogWidget(nullptr, "Logs", config_.LOG_HEIGHT, 80, logging::INFO);
    log_widget_->add_option(new TrafficToggle(session_.session()));
    // What the device session is doing for the windows, and what waits for
    // it, under the log options: the log is where its outcome shows.
    activity_ = new QLabel;
    log_widget_->add_status(activity_);
    remember_log_level(log_widget_);
    layout->addWidget(log_widget_);

    // A window taller or wider than the screen would hide the log panel and
    // the last rows below its edge: its centre scrolls instead.
    const QSize natural = sizeHint();
    const bool too_wide = natural.width() > room_.width();
    scrolled_ = scrolled_ || too_wide || natural.height() > room_.height();
    if (scrolled_) {
        scroll_centre(top, content, natural, too_wide);
    } else {
        centre_ = content;
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    update_controls();

    tick_ = new QTimer(this);
    tick_->setSingleShot(true);
    connect(tick_, &QTimer::timeout, this, &View::one_sec_tick);
    one_sec_tick();
}

void View::scroll_centre(QWidget* top, QWidget* content, QSize natural, bool sideways) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->removeWidget(content);
    QScrollArea* area = nullptr;
    if (sideways) {
        // Only on a screen narrower than the window: the top frame scrolls
        // with the centre, both ways, and the window takes any size.
        layout->removeWidget(top);
        auto* both = new QWidget;
        auto* column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(top);
        column->addWidget(content);
        area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(both);
        area->setWidgetResizable(true);
    } else {
        auto* frame = new VerticalScrolledFrame;
        auto* inner = new QVBoxLayout(frame->interior());
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(content);
        area = frame;
    }
    centre_ = area;
    layout->insertWidget(layout->indexOf(log_widget_), area, 1);
    // Starts as large as the screen allows; resizable in height (and in
    // width when it scrolls sideways).
    if (!sideways) setFixedWidth(sizeHint().width());
    const QSize wanted = sideways ? natural : sizeHint();
    resize(std::min(wanted.width(), room_.width()), std::min(wanted.height(), room_.height()));
}

QWidget* View::build_top_frame() {
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    com_widget_ = new ComWidget(
        nullptr, session_, "Modbus COM management", [this] { on_open_com(); }, [this] { on_close_com(); });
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
    // A build whose kind has no tools in the menu bar shows no empty frame.
    menus->setVisible(!config_.top_menu_list.empty());

    // Two lines, as tall as the port panel beside it: the row stays within a laptop's width.
    auto* controls = titled_frame("Controls", false);
    auto* controls_grid = new QGridLayout(controls);
    autorefresh_ = new QCheckBox("Auto-Refresh");
    autorefresh_->setMinimumWidth(char_width(autorefresh_, 14));
    autorefresh_->setChecked(true);
    controls_grid->addWidget(autorefresh_, 0, 0);
    if (configs::is_factory(config_)) {
        force_unlock_ = new QCheckBox("Force unlock");
        force_unlock_->setMinimumWidth(char_width(force_unlock_, 14));
        connect(force_unlock_, &QCheckBox::clicked, this, &View::on_click_force_unlock);
        controls_grid->addWidget(force_unlock_, 0, 1);
        open_only_.push_back(force_unlock_);
    }
    // Also with the port closed: the history stays to be looked at and exported.
    trends_button_ = new QPushButton("Trends");
    connect(trends_button_, &QPushButton::clicked, this, &View::on_click_trends);
    controls_grid->addWidget(trends_button_, 1, 0, Qt::AlignLeft);
    row->addWidget(controls);
    row->addStretch();
    return top;
}

void View::build_centre(QGridLayout* grid) {
    const auto column = [&](const char* area) { return configs::area(config_, area).column; };

    commands_ = new CommandsPanel(session_, config_, configs::FACTORY_KEY);
    connect(commands_, &CommandsPanel::executed, this, &View::on_command_executed);
    grid->addWidget(commands_, 0, column("COMMANDS"), Qt::AlignTop);
    for (QPushButton* b : commands_->buttons()) open_only_.push_back(b);

    setting_rows_ = new SettingRowsPanel(session_, rw_list_, config_, this);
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
        diagnostics_ = new DiagnosticsPanel(
            session_, *diag, config_, diag_list_, link_errors_,
            [this](const std::string& name) { on_click_item(name); }, session_.device().modbus_addr());
        grid->addWidget(diagnostics_, diag->row, diag->column, Qt::AlignTop);
        for (QWidget* w : diagnostics_->open_only_widgets()) open_only_.push_back(w);
    }
}

}  // namespace gui
