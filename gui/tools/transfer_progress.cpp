/*
 * Shows a firmware transfer's progress as a bar of records and a label with the time left. The bar
 * is fed by a reporter function that the device session's thread calls. Reports from that thread
 * meet in a shared Latest slot under a mutex and are posted to the window's thread one at a time.
 * reset() prepares the bar for a chosen file, start() begins a run, and show_failure() marks where
 * a run stopped.
 */
#include "gui/tools/transfer_progress.h"

#include "gui/session/gui_thread.h"

#include <mutex>
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace gui {

namespace {

// Qt replaces %v with the bar's value and %m with its maximum.
const QString record_format = "%v / %m records";

}  // namespace

// The newest report of the session's thread, not yet shown.
struct TransferProgress::Latest {
    std::mutex mutex;
    std::optional<std::pair<std::size_t, std::size_t>> report;
};

// Latest sits behind a shared pointer so that each reporter holds its own reference to it, apart
// from the widget's.
TransferProgress::TransferProgress(QWidget* parent) : QWidget(parent), latest_(std::make_shared<Latest>()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    bar_ = new QProgressBar(this);
    label_ = new QLabel(this);
    // Reserving the width of the longest expected text keeps the bar from changing width as the
    // label's text changes.
    label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance("failed at 0000 / 0000 records"));
    row->addWidget(bar_, 1);
    row->addWidget(label_);
    reset(0);
}

void TransferProgress::reset(std::size_t records) {
    // Without a file there is nothing to count: an empty bar, no "0 / 1 records".
    bar_->setFormat(records > 0 ? record_format : QString());
    // The range is 0 to 1 rather than 0 to 0, because Qt draws a 0 to 0 bar as a busy indicator.
    bar_->setRange(0, records > 0 ? static_cast<int>(records) : 1);
    bar_->setValue(0);
    label_->clear();
    pace_.restart();
}

void TransferProgress::start() {
    pace_.restart();
    bar_->setValue(0);
    label_->clear();
}

std::function<void(std::size_t, std::size_t)> TransferProgress::reporter() {
    return [self = QPointer<TransferProgress>(this), latest = latest_](std::size_t written, std::size_t total) {
        {
            const std::lock_guard lock(latest->mutex);
            // Only a report that finds no report waiting posts to the window's thread. Later ones
            // overwrite the waiting pair, so the posted call shows the newest and clears the slot
            // for the next post.
            const bool pending = latest->report.has_value();
            latest->report = {written, total};
            if (pending) return;
        }
        post_to_gui(self, [self, latest] {
            std::pair<std::size_t, std::size_t> report;
            {
                const std::lock_guard lock(latest->mutex);
                report = *latest->report;
                latest->report.reset();
            }
            self->show_progress(report.first, report.second);
        });
    };
}

void TransferProgress::show_progress(std::size_t written, std::size_t total) {
    pace_.update(written, total);
    bar_->setFormat(record_format);
    bar_->setRange(0, static_cast<int>(total));
    bar_->setValue(static_cast<int>(written));
    label_->setText(QString::fromStdString(pace_.text()));
}

void TransferProgress::show_failure() {
    // A transfer that went through and failed after (the application's
    // start) keeps its last text: the log says what failed.
    if (bar_->value() >= bar_->maximum()) return;
    label_->setText(QString("failed at %1 / %2 records").arg(bar_->value()).arg(bar_->maximum()));
}

}  // namespace gui
