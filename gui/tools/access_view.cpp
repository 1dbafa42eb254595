/*
 * Shows a procedures::AccessRights value, held in rights_, as check boxes: one per register entry
 * and one per command entry. The boxes and the flags stay in step both ways. A toggle sets its
 * flag, and show_flags() redraws every box from the flags. Device transfers are posted through
 * session_ as jobs, each working on a copy of rights_ taken at the click. Only the read's result
 * replaces rights_; write and save just log success. File load and save act on rights_ directly,
 * and the save first runs a job that proposes a file name.
 */
#include "gui/tools/access_view.h"

#include "gui/session/held_controls.h"
#include "gui/session/session_bridge.h"

#include "devices/device.h"
#include "gui/widgets/style.h"
#include "logging/logging.h"
#include "procedures/file_names.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace gui {

namespace {

// Minimum width of every check box, counted in characters of its own font through char_width.
constexpr int box_chars = 18;
// Qt file-dialog filter syntax: two entries split by ";;", JSON files listed first.
const QString json_filters = "JSON files (*.json);;All files (*)";

}  // namespace

// Qt::Window makes this a top-level window even though it has a parent. rights_ is built from the
// session's device, so the boxes below follow that device's registers and commands.
AccessView::AccessView(QWidget* root, SessionBridge& session, FileChoosers choosers)
    : QWidget(root, Qt::Window), session_(session), choosers_(std::move(choosers)), rights_(session.device()) {
    set_default_font_size(8);
    setWindowTitle("Access' rights management");
    auto* grid = new QGridLayout(this);
    // SetFixedSize pins the window to its layout's size hint, so it cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(build_commands(), 0, 0, 1, 2);
    grid->addWidget(build_registers(), 1, 0, Qt::AlignTop);
    grid->addWidget(build_command_rights(), 1, 1, Qt::AlignTop);
    // Must follow build_commands(), which fills buttons_; before that, every entry of buttons_ is
    // null.
    new HeldControls(session_, this, {buttons_.begin(), buttons_.end()});
    // The first read is posted at once, so the boxes show the device's flags once the job returns.
    on_click_read();
}

QGroupBox* AccessView::build_commands() {
    auto* frame = new QGroupBox("Commands");
    auto* row = new QHBoxLayout(frame);
    // The index of each entry becomes its slot in buttons_, so button(0) is Read and button(4) is
    // Save access settings; the count of 5 matches buttons_.
    const std::array<std::pair<const char*, void (AccessView::*)()>, 5> actions = {{
        {"Read from device", &AccessView::on_click_read},
        {"Write to device", &AccessView::on_click_write},
        {"Load from file", &AccessView::on_click_load_file},
        {"Save to file", &AccessView::on_click_save_to_file},
        {"Save access settings", &AccessView::on_click_save},
    }};
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* button = new QPushButton(actions[i].first, frame);
        // The slots take no argument, so the checked flag that clicked() carries is dropped.
        connect(button, &QPushButton::clicked, this, actions[i].second);
        row->addWidget(button);
        buttons_[i] = button;
    }
    row->addStretch();
    return frame;
}

QCheckBox* AccessView::new_box(const procedures::AccessBox& box, QWidget* frame) {
    auto* check = new QCheckBox(QString::fromStdString(box.label), frame);
    check->setMinimumWidth(char_width(check, box_chars));
    if (!box.bit) {
        // A command without a right bit of its own: nothing to show or set.
        check->setEnabled(false);
        check->setToolTip("This command has no access right bit");
        return check;
    }
    const int bit = *box.bit;
    // The bit is captured by value. After setting it, show_flags() redraws every box, so other
    // boxes that share the bit follow.
    connect(check, &QCheckBox::toggled, this, [this, bit](bool on) {
        rights_.set_flag(bit, on);
        show_flags();
    });
    return check;
}

QGroupBox* AccessView::build_registers() {
    auto* frame = new QGroupBox("Registers access settings");
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(0);
    for (const procedures::AccessBox& box : rights_.register_boxes()) {
        // Boxes are pushed in the order of register_boxes(). show_flags() pairs them by index, so
        // the two vectors must stay the same length and order.
        register_boxes_.push_back(new_box(box, frame));
        column->addWidget(register_boxes_.back(), 0, Qt::AlignLeft);
    }
    column->addStretch();
    return frame;
}

QGroupBox* AccessView::build_command_rights() {
    auto* frame = new QGroupBox("Commands access settings");
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(0);
    const auto& boxes = rights_.command_boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        command_boxes_.push_back(new_box(boxes[i], frame));
        // Fills columns of 30 from top to bottom. For example, box 45 goes to row 45 % 30 = 15,
        // column 45 / 30 = 1.
        grid->addWidget(command_boxes_.back(), static_cast<int>(i % boxes_per_column),
                        static_cast<int>(i / boxes_per_column), Qt::AlignLeft | Qt::AlignTop);
    }
    // Row 30 lies below the last possible box row; stretching it keeps short columns packed at the
    // top.
    grid->setRowStretch(boxes_per_column, 1);
    return frame;
}

QCheckBox* AccessView::command_box(const std::string& name) const {
    const auto& boxes = rights_.command_boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].member == name + "_ACCESS") return command_boxes_[i];
    return nullptr;
}

void AccessView::show_flags() {
    const auto show = [this](const std::vector<procedures::AccessBox>& boxes, const std::vector<QCheckBox*>& checks) {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with no bit always shows unchecked.
            const bool on = boxes[i].bit && rights_.flag(*boxes[i].bit);
            if (checks[i]->isChecked() == on) continue;
            // Without blocking, setChecked would emit toggled. That would call set_flag and
            // re-enter show_flags() for every change.
            const QSignalBlocker quiet(checks[i]);
            checks[i]->setChecked(on);
        }
    };
    show(rights_.register_boxes(), register_boxes_);
    show(rights_.command_boxes(), command_boxes_);
}

void AccessView::on_click_read() {
    // Shown under this kind's labels: the gate checks the device first.
    session_.post<procedures::AccessRights>(
        this, {"Read access rights", session::Use::checked_read, true},
        [rights = rights_](session::JobContext& ctx) mutable {
            rights.read(ctx.device());
            return rights;
        },
        [this](const procedures::AccessRights& read) {
            // Replaces the flags wholesale, so any box toggled while the read was running is
            // overwritten.
            rights_ = read;
            show_flags();
        });
}

void AccessView::on_click_write() {
    session_.post<procedures::Outcome>(
        this, {"Write access rights", session::Use::write, true},
        [rights = rights_](session::JobContext& ctx) { return rights.write(ctx.device()); },
        [](const procedures::Outcome& written) {
            // Only success is logged here.
            if (written) logging::info("Access settings written to the device");
        });
}

void AccessView::on_click_save() {
    session_.post<procedures::Outcome>(
        this, {"Save access settings", session::Use::write, true},
        [rights = rights_](session::JobContext& ctx) { return rights.save(ctx.device()); },
        [](const procedures::Outcome& saved) {
            if (saved) logging::info("Access settings saved in the device");
        });
}

void AccessView::on_click_load_file() {
    const QString path = choosers_.open_file(this, "Load a JSON file", json_filters);
    // An empty path means the chooser was cancelled; rights_ is left untouched.
    if (path.isEmpty()) return;
    const bool loaded = static_cast<bool>(rights_.load_from(path.toStdString()));
    // Redraws whatever rights_ holds after the attempt, whether the load succeeded or not.
    show_flags();
    if (loaded) logging::info("Access settings loaded from " + path.toStdString());
}

void AccessView::on_click_save_to_file() {
    // The name proposed carries the device's serial number: a read first,
    // then the dialog, outside any job.
    session_.post<std::string>(
        this, {"Name the access rights file"},
        [](session::JobContext& ctx) {
            return procedures::suggested_file_name(ctx.device(), configs::FileKind::Access);
        },
        [this](const std::string& proposed) { save_to_chosen_file(proposed); });
}

void AccessView::save_to_chosen_file(const std::string& proposed) {
    const QString path =
        choosers_.save_file(this, "Save to a JSON file", json_filters, "json", QString::fromStdString(proposed));
    if (path.isEmpty()) return;
    if (rights_.save_file(path.toStdString())) logging::info("Access settings saved to " + path.toStdString());
}

}  // namespace gui
