/*
 * Builds a non-modal dialog that splits one register's pending raw value into its parts, gives
 * each part an editor and puts the edited fields back together. The constructor takes the register
 * and its value from the RowHost and extracts each part's field with value_of. It then builds a
 * combo box for a part with a dict or list and a spin box otherwise. Every editor change runs
 * on_edit, which recomposes the value and refreshes the compiled label. OK hands the result to the
 * host only when it differs from the host's pending value, and both buttons close the dialog,
 * which deletes itself.
 */
#include "gui/main_window/reg_view.h"

#include "devices/modbus_objects.h"
#include "gui/widgets/style.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

namespace {

// Sizes the label from a character count through char_width, so labels in different rows line up
// whatever their text.
QLabel* fixed_label(const QString& text, int chars) {
    auto* label = new QLabel(text);
    label->setFixedWidth(char_width(label, chars));
    return label;
}

// Combo boxes (40 characters) and spin boxes (42) line up as one column.
int editor_width(const QWidget* w) { return char_width(w, 42); }

// Adds "n (unknown)" first when the value is not among the choices, so that
// an untouched field keeps its bits whatever the table says.
void select_or_add_unknown(QComboBox* combo, std::uint64_t value) {
    // Matches on the item data, which holds the part's numeric value, not on the displayed text.
    const int found = combo->findData(QVariant::fromValue<qulonglong>(value));
    if (found >= 0) {
        combo->setCurrentIndex(found);
        return;
    }
    // Index 0 makes the entry current. For example, a value 5 missing from the table shows "5
    // (unknown)" with data 5, so recompose still reads 5 back.
    combo->insertItem(0, RegView::unknown_entry_text(value), QVariant::fromValue<qulonglong>(value));
    combo->setCurrentIndex(0);
}

}  // namespace

// select_or_add_unknown uses this same function, so the text of an unknown entry has only one
// definition.
QString RegView::unknown_entry_text(std::uint64_t value) { return QString::number(value) + " (unknown)"; }

// reg_ refers to the host's register, and compiled_ starts from the host's pending value, which is
// -1 before the row's first read.
RegView::RegView(QWidget* parent, RowHost& host, int index)
    : QDialog(parent), host_(host), index_(index), reg_(host.rw_register(index)), compiled_(host.rw_value(index)) {
    // close() in on_ok and on_cancel therefore also deletes the dialog; the panel that opens it
    // keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(reg_.label));

    auto* details = new QGroupBox("Detailed register's values");
    auto* grid = new QGridLayout(details);
    const auto raw = static_cast<std::uint64_t>(compiled_);
    for (const devices::RegPart& part : reg_.parts) {
        // The row number is the count of editors built so far, so editors_[i] stays paired with
        // reg_.parts[i], which recompose relies on.
        const int row = static_cast<int>(editors_.size());
        grid->addWidget(fixed_label(QString::fromStdString(part.label), 30), row, 0);
        editors_.push_back(make_editor(part, part.value_of(raw)));
        grid->addWidget(editors_.back().widget, row, 1);
    }

    auto* compiled_frame = new QGroupBox("Compiled register's value");
    auto* compiled_row = new QHBoxLayout(compiled_frame);
    compiled_row->addWidget(fixed_label(QString::fromStdString(reg_.label), 30));
    compiled_label_ = new QLabel(QString::number(compiled_));
    compiled_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for ten digits plus the style sheet's border and padding.
    compiled_label_->setFixedWidth(char_width(compiled_label_, 10) + 8);
    compiled_label_->setStyleSheet("QLabel { background: white; border: 2px groove gray; padding: 1px 3px; }");
    compiled_row->addWidget(compiled_label_);
    compiled_row->addStretch();

    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("CANCEL");
    for (QPushButton* b : {ok, cancel}) b->setFixedWidth(char_width(b, 10) + 12);
    // With auto-default off, pressing Enter inside an editor presses neither button.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(details);
    layout->addWidget(compiled_frame);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &RegView::on_ok);
    connect(cancel, &QPushButton::clicked, this, &RegView::on_cancel);
    // show() rather than exec(): the constructor returns at once and the window stays non-modal.
    show();
}

RegView::PartEditor RegView::make_editor(const devices::RegPart& part, std::uint64_t part_value) {
    PartEditor e;
    // When a part has both a dict and a list, the dict wins.
    if (!part.dict.empty() || !part.list.empty()) {
        e.combo = new QComboBox;
        e.combo->setFixedWidth(editor_width(e.combo));
        if (!part.dict.empty()) {
            // Each item's data is the value that goes into the field, not the item's position.
            for (const auto& [text, value] : part.dict)
                e.combo->addItem(QString::fromStdString(text), QVariant::fromValue<qulonglong>(value));
        } else {
            // A list part holds the position of the chosen element.
            for (std::size_t i = 0; i < part.list.size(); ++i)
                e.combo->addItem(QString::number(part.list[i]), QVariant::fromValue<qulonglong>(i));
        }
        select_or_add_unknown(e.combo, part_value);
        // activated is emitted only on a user's choice, so the selection made just above does not
        // trigger on_edit.
        connect(e.combo, &QComboBox::activated, this, &RegView::on_edit);
        e.widget = e.combo;
    } else {
        e.spin = new QSpinBox;
        // Without a range the part spans its bit width; for example, nb_bits 4 gives 0..15.
        const auto [lo, hi] = part.range.value_or(std::pair{0, (1 << part.nb_bits) - 1});
        // The box steps within the part's range; a value read outside it is
        // still shown as it is rather than silently clamped.
        const int current = static_cast<int>(part_value);
        // For example, a range of 1..10 and a read value of 12 give a box of 1..12.
        e.spin->setRange(std::min(lo, current), std::max(hi, current));
        e.spin->setValue(current);
        e.spin->setAlignment(Qt::AlignRight);
        e.spin->setFixedWidth(editor_width(e.spin));
        // Connected after setValue, so building the editor does not call on_edit.
        connect(e.spin, &QSpinBox::valueChanged, this, &RegView::on_edit);
        e.widget = e.spin;
    }
    return e;
}

// Shifts each field to its part's position and adds the results. For example, 3 at position 0 and
// 2 at position 4 give 3 + 32 = 35.
std::optional<long> RegView::recompose() const {
    long sum = 0;
    for (std::size_t i = 0; i < editors_.size(); ++i) {
        const PartEditor& e = editors_[i];
        long field = 0;
        if (e.combo) {
            field = static_cast<long>(e.combo->currentData().toULongLong());
        } else {
            // A spin box holding text it cannot accept stops the whole recomposition, and on_edit
            // then keeps the previous compiled value.
            if (!e.spin->hasAcceptableInput()) return std::nullopt;
            field = e.spin->value();
        }
        sum += field << reg_.parts[i].position;
    }
    return sum;
}

void RegView::on_edit() {
    // While recompose returns nothing, compiled_ and its label stay at their last good value.
    if (const auto sum = recompose()) {
        compiled_ = *sum;
        compiled_label_->setText(QString::number(compiled_));
    }
}

void RegView::on_ok() {
    // Only a real change is stored, because storing marks the row yellow (not yet written); an
    // unchanged OK leaves the row's colour alone.
    if (compiled_ != host_.rw_value(index_)) host_.store_changed_value(index_, compiled_);
    close();
}

// Discards compiled_; the host's value and colour stay as they were.
void RegView::on_cancel() { close(); }

}  // namespace gui
