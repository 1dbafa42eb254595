#include "gui/tools/transfer_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace gui {

namespace {

// The bar is repainted at most this often during a transfer.
constexpr qint64 repaint_ms = 100;

const QString record_format = "%v / %m records";

}  // namespace

TransferProgress::TransferProgress(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    bar_ = new QProgressBar(this);
    label_ = new QLabel(this);
    label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance("about 00:00 left"));
    row->addWidget(bar_, 1);
    row->addWidget(label_);
    reset(0);
}

void TransferProgress::reset(std::size_t records) {
    // Without a file there is nothing to count: an empty bar, no "0 / 1 records".
    bar_->setFormat(records > 0 ? record_format : QString());
    bar_->setRange(0, records > 0 ? static_cast<int>(records) : 1);
    bar_->setValue(0);
    label_->clear();
    pace_.restart();
}

void TransferProgress::start() {
    pace_.restart();
    repaint_clock_.invalidate();
    bar_->setValue(0);
    label_->clear();
}

void TransferProgress::show_progress(std::size_t written, std::size_t total) {
    pace_.update(written, total);
    bar_->setFormat(record_format);
    bar_->setRange(0, static_cast<int>(total));
    bar_->setValue(static_cast<int>(written));
    label_->setText(QString::fromStdString(pace_.text()));
    if (pace_.done() || !repaint_clock_.isValid() || repaint_clock_.elapsed() >= repaint_ms) {
        bar_->repaint();
        label_->repaint();
        repaint_clock_.start();
    }
}

}  // namespace gui
