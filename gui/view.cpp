// Construction of the main window: logging checks, register lists and every
// panel with its texts, widths and initial states.
#include "gui/view.h"

#include "configs/configuration.h"
#include "configs/device_factory.h"
#include "configs/selection.h"
#include "core/errors.h"
#include "devices/device.h"
#include "gui/com_widget.h"
#include "gui/led_widget.h"
#include "gui/log_widget.h"
#include "procedures/register_lists.h"
#include "gui/scrollable_frame.h"
#include "gui/step_spin_box.h"
#include "gui/tool_windows.h"
#include "gui/value_field.h"
#include "logging/logging.h"
#include "trov_modbus/modbus.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace gui {

namespace {

// Side of the small R/W buttons; pixel_button makes them 17 px square.
constexpr int rw_button_px = 12;

// With chars above zero, the width is fixed at char_width(b, chars) plus 10 px; zero leaves the
// natural width.
QPushButton* text_button(const QString& text, int chars) {
    auto* b = new QPushButton(text);
    if (chars > 0) b->setFixedWidth(char_width(b, chars) + 10);
    return b;
}

// The small "R"/"W" buttons of the setting rows.
QPushButton* pixel_button(const QString& text) {
    auto* b = new QPushButton(text);
    b->setFixedSize(rw_button_px + 5, rw_button_px + 5);
    // No padding, so the letter fits inside the 17 px square.
    b->setStyleSheet("QPushButton { padding: 0px; }");
    return b;
}

// At least `chars` wide; a longer text widens its column rather than being cut.
QLabel* left_label(const QString& text, int chars) {
    auto* l = new QLabel(text);
    l->setMinimumWidth(char_width(l, chars));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// centred puts the title in the middle of the frame's top edge.
QGroupBox* titled_frame(const QString& title, bool centred) {
    auto* f = new QGroupBox(title);
    if (centred) f->setAlignment(Qt::AlignHCenter);
    return f;
}

// Rows of fields as tight as a technician's screen needs them.
QGridLayout* compact_grid(QWidget* owner) {
    // The grid becomes the owner's layout; margins and spacing are smaller than Qt's defaults.
    auto* g = new QGridLayout(owner);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(2);
    g->setHorizontalSpacing(4);
    return g;
}

// Fixed height of the setting spin boxes.
constexpr int row_height = 18;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The 8-point font is set for the whole application before any widget exists, so every widget
// built later takes it. The register lists are built before creer_widgets because the rows index
// into them. rw_list holds the factory names first and the setting names after them.
View::View(trov_modbus::Modbus& link_, devices::Device& device_, const configs::Configuration& config_,
           std::optional<int> screen_height)
    : device(device_), link(link_), config(config_) {
    setWindowTitle(qs(config.title));
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    setFont(font);

    // A missing flag is only logged; construction goes on.
    for (const std::string& flag : configs::missing_flag_labels(config, device))
        logging::error("Flag " + flag + " not found in registers' definition");
    ro_list = procedures::build_object_list(config.supervision_reg_list, device.reg_list, config);
    // No factory list counts as an empty one.
    std::vector<std::string> rw_names = config.factory_reg_list.value_or(std::vector<std::string>{});
    rw_names.insert(rw_names.end(), config.setting_reg_list.begin(), config.setting_reg_list.end());
    rw_list = procedures::build_object_list(rw_names, device.reg_list, config);
    diag_list = procedures::build_object_list(config.diag_reg_list, device.reg_list, config);

    // With no primary screen, QSize() has a width and height of -1.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    logging::debug("Sreen size = " + std::to_string(screen.width()) + ", " + std::to_string(screen.height()));
    screen_height_ = screen_height.value_or(screen.height());
    // Scrolling is used unless this is the customer release or the screen is at least 1080 px
    // tall. A 768 px screen scrolls, and so does a missing screen's -1 when no height is given.
    scrolled = !(config.RELEASE == "customer" || screen_height_ >= 1080);

    hack_address_ = device.modbus_addr();
    creer_widgets();
    // Registered last, once every widget that feedback might reach has been built.
    link.register_feedback_handler([this](const trov_modbus::Feedback& r) { GUI_output_handler(r); });
}

// An empty handler replaces the one that captures this.
View::~View() {
    // The link outlives the window; it must not call back into it.
    link.register_feedback_handler({});
}

void View::creer_widgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(build_top_frame());

    auto* centre_grid = new QGridLayout;
    centre_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // When scrolled, the grid goes inside the frame's interior and the frame takes any spare
    // height; otherwise it sits in a plain widget.
    if (scrolled) {
        auto* frame = new VerticalScrolledFrame;
        frame->interior()->setLayout(centre_grid);
        centre_ = frame;
        layout->addWidget(frame, 1);
    } else {
        centre_ = new QWidget;
        centre_->setLayout(centre_grid);
        layout->addWidget(centre_);
    }
    // Filled only after the grid has its parent widget.
    build_centre(centre_grid);

    log_widget = new LogWidget(nullptr, "Logs", config.LOG_HEIGHT, 80, logging::INFO);
    layout->addWidget(log_widget);

    // With 60 px kept for the decorations, a 768 px screen opens the window at most 708 px tall.
    if (scrolled) {
        // Resizable in height only; starts as tall as the screen allows.
        constexpr int window_decorations = 60;
        setFixedWidth(sizeHint().width());
        resize(width(), std::min(sizeHint().height(), screen_height_ - window_decorations));
    } else {
        // Unscrolled, the window is exactly as large as its contents.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    // The read button and force unlock are enabled after this call, so they end up enabled
    // whatever the call did to them.
    set_open_only_enabled(false);
    ro_read_button->setEnabled(true);
    if (force_unlock_var) force_unlock_var->setEnabled(true);

    // Single-shot: the timer fires once per start. The first tick runs at once, by a direct call.
    tick_ = new QTimer(this);
    tick_->setSingleShot(true);
    connect(tick_, &QTimer::timeout, this, &View::one_sec_tick);
    one_sec_tick();
}

QWidget* View::build_top_frame() {
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    com_widget = new ComWidget(nullptr, device, "Modbus COM management", [this] { on_open_com(); },
                               [this] { on_close_com(); });
    row->addWidget(com_widget);

    auto* menus = titled_frame("Menus", false);
    auto* menus_row = new QHBoxLayout(menus);
    // Each menu button starts disabled and captures its item name by value. Only items flagged
    // disable_on_closed_com join that list.
    for (const configs::item& entry : config.top_menu_list) {
        auto* b = new QPushButton(qs(entry.label));
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, name = entry.name] { on_click_item(name); });
        menus_row->addWidget(b);
        menu_widgets.push_back(b);
        if (entry.disable_on_closed_com) disable_on_closed_com_widget_list.push_back(b);
    }
    row->addWidget(menus);

    auto* controls = titled_frame("Controls", false);
    auto* controls_row = new QHBoxLayout(controls);
    autorefresh_var = new QCheckBox("Auto-Refresh");
    autorefresh_var->setMinimumWidth(char_width(autorefresh_var, 14));
    autorefresh_var->setChecked(true);
    // Any click clears inhibit_refresh, whether it checks or unchecks the box.
    connect(autorefresh_var, &QCheckBox::clicked, this, [this] { inhibit_refresh = false; });
    controls_row->addWidget(autorefresh_var);
    // Force unlock exists only in a factory configuration; otherwise force_unlock_var stays null,
    // which creer_widgets checks.
    if (configs::is_factory(config)) {
        force_unlock_var = new QCheckBox("Force unlock");
        force_unlock_var->setMinimumWidth(char_width(force_unlock_var, 14));
        connect(force_unlock_var, &QCheckBox::clicked, this, &View::on_click_force_unlock);
        controls_row->addWidget(force_unlock_var);
        disable_on_closed_com_widget_list.push_back(force_unlock_var);
    }
    row->addWidget(controls);
    row->addStretch();
    return top;
}

// Commands, supervision and flags sit in row 0 of their configured columns, while the settings
// frame takes its configured row and column. The factory frame exists only with a factory list;
// without one, factory_grid stays null.
void View::build_centre(QGridLayout* grid) {
    const auto column = [&](const char* area) { return configs::area(config, area).column; };

    grid->addWidget(build_commands_frame(), 0, column("COMMANDS"), Qt::AlignTop);

    QGridLayout* factory_grid = nullptr;
    if (config.factory_reg_list) {
        auto* factory = titled_frame("Factory registers", false);
        factory_grid = compact_grid(factory);
        grid->addWidget(factory, 0, column("FACTORY_AREA"), Qt::AlignTop);
    }
    const configs::item& setting_area = configs::area(config, "SETTING_AREA");
    auto* settings = titled_frame("Setting registers", false);
    auto* setting_grid = compact_grid(settings);
    grid->addWidget(settings, setting_area.row, setting_area.column, Qt::AlignTop);
    // Runs once both grids exist.
    build_rw_rows(setting_grid, factory_grid);

    grid->addWidget(build_supervision_frame(), 0, column("SUPERV_AREA"), Qt::AlignTop);
    grid->addWidget(build_flags_frame(), 0, column("FLAGS_AREA"), Qt::AlignTop);

    // The diagnostics area is optional.
    if (const configs::item* diag = configs::find_item(config.area_list, "DIAG_AREA"))
        grid->addWidget(build_diag_area(*diag), diag->row, diag->column, Qt::AlignTop);
}

QGroupBox* View::build_commands_frame() {
    auto* frame = titled_frame("Commands", true);
    auto* grid = new QGridLayout(frame);
    // Groups are placed by their own row and column inside the commands frame. cmd_buttons and
    // cmd_list grow together, so an index matches a button to its command name.
    for (const configs::item& group : config.cmd_area_list) {
        auto* box = titled_frame(qs(group.label), true);
        auto* stack = new QVBoxLayout(box);
        for (const configs::item& cmd : group.list) {
            QPushButton* b = text_button(qs(cmd.label), 15);
            b->setEnabled(false);
            connect(b, &QPushButton::clicked, this, [this, name = cmd.name] { on_click_cmd(name); });
            stack->addWidget(b);
            cmd_buttons.push_back(b);
            cmd_list.push_back(cmd.name);
            disable_on_closed_com_widget_list.push_back(b);
        }
        grid->addWidget(box, group.row, group.column, Qt::AlignTop);
    }
    return frame;
}

void View::build_rw_rows(QGridLayout* setting_grid, QGridLayout* factory_grid) {
    // Always false without a factory list, so a null factory_grid is never chosen.
    const auto in_factory = [&](const std::string& name) {
        return config.factory_reg_list && std::find(config.factory_reg_list->begin(), config.factory_reg_list->end(),
                                                    name) != config.factory_reg_list->end();
    };
    // The rw_list index is the grid row in either grid, so each grid leaves empty the rows that
    // belong to the other.
    for (int i = 0; i < static_cast<int>(rw_list.size()); ++i)
        add_rw_row(in_factory(rw_list[i]->name) ? factory_grid : setting_grid, i);

    // The row after every register. Columns 3 and 4 line up with the per-row R and W buttons.
    const int last = static_cast<int>(rw_list.size());
    setting_grid->addWidget(new QLabel("R/W All registers"), last, 0, 1, 2);
    read_all_rw_button = pixel_button("R");
    write_all_rw_button = pixel_button("W");
    connect(read_all_rw_button, &QPushButton::clicked, this, &View::on_click_read_all_rw);
    connect(write_all_rw_button, &QPushButton::clicked, this, &View::on_click_write_all_rw);
    setting_grid->addWidget(read_all_rw_button, last, 3);
    setting_grid->addWidget(write_all_rw_button, last, 4);
    disable_on_closed_com_widget_list.push_back(read_all_rw_button);
    disable_on_closed_com_widget_list.push_back(write_all_rw_button);
}

// The vectors are pushed in step, so rows must be added in rw_list order, as build_rw_rows does,
// for index i to match.
void View::add_rw_row(QGridLayout* grid, int i) {
    const devices::Register& reg = *rw_list[i];
    rw_ctrl_value.push_back(-1);
    rw_ctrl_str.emplace_back();

    auto* field = new ValueField(16);
    connect(field, &ValueField::double_clicked, this, [this, i] { on_2xclick_rw(i); });
    auto* spin = new StepSpinBox;
    // -1 marks a row never read; the link refuses to write it.
    spin->setRange(-1, 65535);
    // Set before the signal is connected, so it does not call on_rw_spinbox_change.
    spin->setValue(-1);
    spin->setAlignment(Qt::AlignRight);
    spin->setFixedWidth(char_width(spin, 6) + 24);
    spin->setStyleSheet("QSpinBox { background: white; }");
    spin->setFixedHeight(row_height);
    spin->setEnabled(false);
    // The value is stored before the handler runs, so the handler sees the new value.
    connect(spin, &QSpinBox::valueChanged, this, [this, i](int v) {
        rw_ctrl_value[i] = v;
        on_rw_spinbox_change(i);
    });
    QPushButton* r = pixel_button("R");
    QPushButton* w = pixel_button("W");
    connect(r, &QPushButton::clicked, this, [this, i] { on_click_R(i); });
    connect(w, &QPushButton::clicked, this, [this, i] { on_click_W(i); });

    grid->addWidget(left_label(qs(reg.label), 20), i, 0);
    grid->addWidget(field, i, 1);
    grid->addWidget(spin, i, 2);
    grid->addWidget(r, i, 3);
    grid->addWidget(w, i, 4);
    rw_fields.push_back(field);
    rw_spinboxes.push_back(spin);
    rw_r_buttons.push_back(r);
    rw_w_buttons.push_back(w);
    disable_on_closed_com_widget_list.push_back(r);
    disable_on_closed_com_widget_list.push_back(w);
}

// Every register gets an entry in ro_ctrl_str and ro_led, and ro_field gets a null for each
// bitfield, so all stay index-aligned with ro_list. Bitfields get no row here; the flags frame
// shows them, and their row numbers are left empty.
QGroupBox* View::build_supervision_frame() {
    auto* frame = titled_frame("Supervision registers", false);
    auto* grid = compact_grid(frame);
    for (int i = 0; i < static_cast<int>(ro_list.size()); ++i) {
        const devices::Register& reg = *ro_list[i];
        ro_ctrl_str.emplace_back();
        ro_led.emplace_back();
        if (reg.pformat == "bitfield") {
            ro_field.push_back(nullptr);
            continue;
        }
        auto* field = new ValueField(23);
        grid->addWidget(left_label(qs(reg.label), 18), i, 0);
        grid->addWidget(field, i, 1);
        ro_field.push_back(field);
    }
    const int last = static_cast<int>(ro_list.size());
    grid->addWidget(new QLabel("Read all registers"), last, 0);
    ro_read_button = text_button("READ", 9);
    connect(ro_read_button, &QPushButton::clicked, this, &View::read_all_ro);
    grid->addWidget(ro_read_button, last, 1, Qt::AlignLeft);
    disable_on_closed_com_widget_list.push_back(ro_read_button);
    return frame;
}

// The first pass collects the distinct group columns in number order and throws KeyError when a
// bitfield has no group. The second pass gives each bitfield register a box with one LED per bit,
// placed at its group's row in its column.
QGroupBox* View::build_flags_frame() {
    auto* frame = titled_frame("Flag registers", true);
    auto* columns_row = new QHBoxLayout(frame);
    std::map<int, QGridLayout*> columns;
    for (const devices::Register* reg : ro_list) {
        if (reg->pformat != "bitfield") continue;
        const configs::item* group = configs::flags_group(config, reg->name);
        if (!group) throw core::KeyError("No flags group for register " + reg->name);
        // emplace keeps the first entry for a column already seen.
        columns.emplace(group->column, nullptr);
    }
    for (auto& [number, grid] : columns) {
        auto* column = new QWidget;
        grid = new QGridLayout(column);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setAlignment(Qt::AlignTop);
        columns_row->addWidget(column, 0, Qt::AlignTop);
    }
    for (std::size_t i = 0; i < ro_list.size(); ++i) {
        const devices::Register& reg = *ro_list[i];
        if (reg.pformat != "bitfield") continue;
        const configs::item* group = configs::flags_group(config, reg.name);
        auto* box = titled_frame(qs(reg.label), false);
        auto* lines = compact_grid(box);
        lines->setVerticalSpacing(1);
        for (const devices::Bit& bit : reg.bitfield) {
            auto* led = new LedWidget(10);
            const int line = lines->rowCount();
            lines->addWidget(led, line, 0);
            lines->addWidget(left_label(qs(bit.label), 16), line, 1);
            // ro_led[i] follows the order of reg.bitfield.
            ro_led[i].push_back(led);
        }
        columns[group->column]->addWidget(box, group->row, 0, Qt::AlignTop);
    }
    return frame;
}

// Each sub-area name selects a builder member function; an unknown name throws KeyError. The
// builders return frames placed at each sub-area's row and column.
QWidget* View::build_diag_area(const configs::item& area) {
    auto* frame = new QWidget;
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    using Builder = QGroupBox* (View::*)(const configs::item&);
    const std::map<std::string, Builder> builders = {
        {"DIAG_COUNTERS", &View::build_diag_counters},
        {"DIAG_COMMANDS", &View::build_diag_commands},
        {"CLIENT_COUNTERS", &View::build_client_counters},
        {"HACKS", &View::build_hacks},
    };
    for (const configs::item& sub : area.list) {
        const auto b = builders.find(sub.name);
        if (b == builders.end()) throw core::KeyError("Unknown diagnostics area " + sub.name);
        grid->addWidget((this->*(b->second))(sub), sub.row, sub.column, Qt::AlignTop);
    }
    return frame;
}

// diag_ctrl_value (-1 for never read), diag_ctrl_str and diag_field grow together, index-aligned
// with diag_list.
QGroupBox* View::build_diag_counters(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* grid = compact_grid(box);
    for (int i = 0; i < static_cast<int>(diag_list.size()); ++i) {
        diag_ctrl_value.push_back(-1);
        diag_ctrl_str.emplace_back();
        auto* field = new ValueField(9);
        grid->addWidget(left_label(qs(diag_list[i]->label), 18), i, 0);
        grid->addWidget(field, i, 1);
        diag_field.push_back(field);
    }
    const int last = static_cast<int>(diag_list.size());
    grid->addWidget(new QLabel("Read all registers"), last, 0);
    diag_read_button = text_button("READ", 9);
    // Starts disabled like the other link buttons.
    diag_read_button->setEnabled(false);
    connect(diag_read_button, &QPushButton::clicked, this, &View::read_all_diag);
    grid->addWidget(diag_read_button, last, 1);
    disable_on_closed_com_widget_list.push_back(diag_read_button);
    return box;
}

QGroupBox* View::build_diag_commands(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* stack = new QVBoxLayout(box);
    for (const configs::item& entry : config.diag_cmd_list) {
        QPushButton* b = text_button(qs(entry.label), 22);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, name = entry.name] { on_click_item(name); });
        stack->addWidget(b);
        diag_cmd_buttons.push_back(b);
        if (entry.disable_on_closed_com) disable_on_closed_com_widget_list.push_back(b);
    }
    return box;
}

// A table of member pointers pairs each counter with its display field. CLEAR zeroes that counter
// and shows the counters again. show_counters runs only after all three fields exist.
QGroupBox* View::build_client_counters(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* grid = compact_grid(box);
    struct Line {
        const char* label;
        long View::*count;
        ValueField* View::*field;
    };
    const Line lines[] = {
        {"Timeout", &View::timeout_error_count, &View::timeout_error_field},
        {"Frame length error", &View::frame_error_count, &View::frame_error_field},
        {"CRC error", &View::crc_error_count, &View::crc_error_field},
    };
    // 3 is the number of entries in lines.
    for (int n = 0; n < 3; ++n) {
        const Line& line = lines[n];
        this->*line.field = new ValueField(7);
        auto* clear = new QPushButton("CLEAR");
        connect(clear, &QPushButton::clicked, this, [this, count = line.count] {
            this->*count = 0;
            show_counters();
        });
        grid->addWidget(left_label(line.label, 18), n, 0);
        grid->addWidget(this->*line.field, n, 1);
        grid->addWidget(clear, n, 2);
    }
    show_counters();
    return box;
}

// Each button captures its hack entry by value and starts disabled.
QGroupBox* View::build_hacks(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* stack = new QVBoxLayout(box);
    for (const configs::hack_button& entry : config.modbus_hack_button_list) {
        QPushButton* b = text_button(qs(entry.label), 22);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, hack = entry.hack] { on_click_hack(hack); });
        stack->addWidget(b);
        hacks_buttons.push_back(b);
        disable_on_closed_com_widget_list.push_back(b);
    }
    return box;
}

}  // namespace gui
