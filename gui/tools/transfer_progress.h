// The progress bar and time left of a firmware transfer, one piece for
// every bootloader panel: records written out of the file's records, and
// the time the rest takes at the pace so far.
#pragma once
#include "procedures/transfer_pace.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace gui {

class TransferProgress : public QWidget {
    Q_OBJECT
public:
    explicit TransferProgress(QWidget* parent = nullptr);

    // An empty bar for a file of `records` records (none chosen: 0).
    void reset(std::size_t records);
    // A new transfer starts: the bar goes back to 0 and the pace is forgotten.
    void start();
    // A device report: `written` records of `total`.
    void show_progress(std::size_t written, std::size_t total);
    // The run failed: where the transfer stopped short, the label says so
    // ("failed at 141 / 513 records") instead of a time left.
    void show_failure();
    // A progress function for the driver, called on the device session's
    // thread: the bar follows on the window's, the newest report shown once
    // the window is free, never a report per record queued behind another.
    std::function<void(std::size_t, std::size_t)> reporter();

    QProgressBar* bar() const { return bar_; }
    QLabel* label() const { return label_; }

private:
    QProgressBar* bar_;
    QLabel* label_;
    procedures::TransferPace pace_;
    struct Latest;
    std::shared_ptr<Latest> latest_;
};

}  // namespace gui
