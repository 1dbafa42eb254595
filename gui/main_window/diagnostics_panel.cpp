/*
 * Builds the diagnostics area from the configured sub-areas, each made by the builder whose key
 * matches the sub-area's name and placed at its row and column. Counter fields show readings
 * posted as session jobs, and command buttons hand their names to the caller's callback. The
 * client counters display and zero the shared LinkErrorCounts, and hack buttons post
 * fault-injection jobs. Widget pointers of sub-areas that are not configured stay null or empty,
 * and show_counts and open_only_widgets allow for that.
 */
#include "gui/main_window/diagnostics_panel.h"

#include "gui/session/session_bridge.h"

#include "configs/configuration.h"
#include "core/errors.h"
#include "devices/device.h"
#include "gui/main_window/frames.h"
#include "gui/widgets/value_field.h"
#include "procedures/commands.h"
#include "procedures/supervision.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace gui {

DiagnosticsPanel::DiagnosticsPanel(SessionBridge& session, const configs::item& area,
                                   const configs::Configuration& config,
                                   const std::vector<devices::Register*>& counters, LinkErrorCounts& counts,
                                   std::function<void(const std::string&)> on_item, int hack_address)
    : session_(session),
      config_(config),
      counters_(counters),
      counts_(counts),
      on_item_(std::move(on_item)),
      hack_address_(hack_address) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    using Builder = QGroupBox* (DiagnosticsPanel::*)(const configs::item&);
    // Maps each sub-area name the configuration may use to the member function that builds it; a
    // name outside these four is rejected below.
    const std::map<std::string, Builder> builders = {
        {"DIAG_COUNTERS", &DiagnosticsPanel::build_counters},
        {"DIAG_COMMANDS", &DiagnosticsPanel::build_commands},
        {"CLIENT_COUNTERS", &DiagnosticsPanel::build_client_counters},
        {"HACKS", &DiagnosticsPanel::build_hacks},
    };
    for (const configs::item& sub : area.list) {
        const auto b = builders.find(sub.name);
        // An unknown name aborts construction with core::KeyError rather than leaving a hole in
        // the grid.
        if (b == builders.end()) throw core::KeyError("Unknown diagnostics area " + sub.name);
        // Builders run in the order of area.list, each creating and returning its own group box.
        grid->addWidget((this->*(b->second))(sub), sub.row, sub.column, Qt::AlignTop);
    }
}

QGroupBox* DiagnosticsPanel::build_counters(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* grid = compact_grid(box);
    // One label and value field per counter register, in the order of counters_, so
    // counter_fields_[i] belongs to counters_[i]; show_counters relies on that pairing.
    for (int i = 0; i < static_cast<int>(counters_.size()); ++i) {
        auto* field = new ValueField(9);
        grid->addWidget(left_label(qs(counters_[static_cast<std::size_t>(i)]->label), 18), i, 0);
        grid->addWidget(field, i, 1);
        counter_fields_.push_back(field);
    }
    // The READ row goes one below the last counter, e.g. at row 3 after three counters.
    const int last = static_cast<int>(counters_.size());
    grid->addWidget(new QLabel("Read all registers"), last, 0);
    read_button_ = text_button("READ", 9);
    // Starts disabled; it is one of the widgets open_only_widgets returns.
    read_button_->setEnabled(false);
    connect(read_button_, &QPushButton::clicked, this, &DiagnosticsPanel::read_all_diag);
    grid->addWidget(read_button_, last, 1);
    return box;
}

QGroupBox* DiagnosticsPanel::build_commands(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* stack = new QVBoxLayout(box);
    for (const configs::item& entry : config_.diag_cmd_list) {
        QPushButton* b = text_button(qs(entry.label), 22);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, name = entry.name] { on_item_(name); });
        stack->addWidget(b);
        command_buttons_.push_back(b);
        // Only entries flagged disable_on_closed_com join the open-only list; the other command
        // buttons are still built disabled.
        if (entry.disable_on_closed_com) open_only_commands_.push_back(b);
    }
    return box;
}

QGroupBox* DiagnosticsPanel::build_client_counters(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* grid = compact_grid(box);
    // Ties each row's label to its count in LinkErrorCounts and to the member field that shows it,
    // through pointers to members, so one loop builds all three rows.
    struct Line {
        const char* label;
        long LinkErrorCounts::*count;
        ValueField* DiagnosticsPanel::*field;
    };
    const Line lines[] = {
        {"Timeout", &LinkErrorCounts::timeout, &DiagnosticsPanel::timeout_field_},
        {"Frame length error", &LinkErrorCounts::frame, &DiagnosticsPanel::frame_field_},
        {"CRC error", &LinkErrorCounts::crc, &DiagnosticsPanel::crc_field_},
    };
    for (int n = 0; n < 3; ++n) {
        const Line& line = lines[n];
        this->*line.field = new ValueField(7);
        auto* clear = new QPushButton("CLEAR");
        // Each CLEAR captures only its own count pointer, so it zeroes that count in the caller's
        // struct and leaves the other two; the refresh then redraws all three.
        connect(clear, &QPushButton::clicked, this, [this, count = line.count] {
            counts_.*count = 0;
            show_counts();
        });
        grid->addWidget(left_label(line.label, 18), n, 0);
        grid->addWidget(this->*line.field, n, 1);
        grid->addWidget(clear, n, 2);
    }
    // Fills the new fields with the counts as they stand when the area is built.
    show_counts();
    return box;
}

QGroupBox* DiagnosticsPanel::build_hacks(const configs::item& sub) {
    auto* box = titled_frame(qs(sub.label), true);
    auto* stack = new QVBoxLayout(box);
    for (const configs::hack_button& entry : config_.modbus_hack_button_list) {
        QPushButton* b = text_button(qs(entry.label), 22);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, hack = entry.hack] { on_click_hack(hack); });
        stack->addWidget(b);
        hack_buttons_.push_back(b);
    }
    return box;
}

void DiagnosticsPanel::read_all_diag() {
    session_.post<procedures::DiagReading>(
        this, {"Read the diagnostic counters"},
        [counters = counters_](session::JobContext& ctx) {
            // counters_ is captured by value, so the job works on its own copy of the pointer
            // list.
            return procedures::read_diagnostics(ctx.device(), counters);
        },
        [this](const procedures::DiagReading& reading) { show_counters(reading); });
}

void DiagnosticsPanel::show_counters(const procedures::DiagReading& reading) {
    const procedures::ValueRules rules{session_.device().kind()};
    // Stops at the shorter of fields and values; e.g. three fields and two values leave the third
    // field as it was.
    for (std::size_t i = 0; i < counter_fields_.size() && i < reading.values.size(); ++i) {
        const std::optional<std::uint16_t>& value = reading.values[i];
        // A counter without a value keeps its previous text and only turns red.
        if (!value) {
            counter_fields_[i]->set_colour("red");
            continue;
        }
        counter_fields_[i]->setText(QString::fromStdString(counters_[i]->to_str(*value)));
        // The value rules of the device's kind choose between the accepted and the out-of-range
        // colour.
        counter_fields_[i]->set_colour(rules.accepts(*counters_[i], *value) ? "greenyellow" : "darkorange");
    }
}

void DiagnosticsPanel::show_not_current() {
    for (ValueField* f : counter_fields_) f->set_colour("white");
}

void DiagnosticsPanel::on_click_hack(const std::optional<std::string>& hack) {
    // The result shows through the link's feedback (counters and log lines).
    session_.post<procedures::Outcome>(
        this, {"Fault injection"},
        [address = hack_address_, hack](session::JobContext& ctx) {
            return procedures::send_with_fault(ctx.device(), address, hack);
        },
        [](const procedures::Outcome& sent) { sent.rethrow_unreported(); });
}

void DiagnosticsPanel::show_counts() {
    // The fields exist only when the CLIENT_COUNTERS area was built; without it there is nothing
    // to update.
    if (!timeout_field_) return;
    timeout_field_->setText(QString::number(counts_.timeout));
    frame_field_->setText(QString::number(counts_.frame));
    crc_field_->setText(QString::number(counts_.crc));
}

// Open-only commands first, then the READ button if the counters area exists, then every hack
// button.
std::vector<QWidget*> DiagnosticsPanel::open_only_widgets() const {
    std::vector<QWidget*> widgets(open_only_commands_.begin(), open_only_commands_.end());
    if (read_button_) widgets.push_back(read_button_);
    widgets.insert(widgets.end(), hack_buttons_.begin(), hack_buttons_.end());
    return widgets;
}

}  // namespace gui
