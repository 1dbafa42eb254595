// The progress bar and time left of a firmware transfer, one piece for
// every bootloader panel: records written out of the file's records, and
// the time the rest takes at the pace so far.
#pragma once
#include "procedures/transfer_pace.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstddef>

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
    // A device report: `written` records of `total`. Repainted at once (the
    // window's event loop is blocked by the transfer), though not more often
    // than a few times a second.
    void show_progress(std::size_t written, std::size_t total);
    // The run failed: where the transfer stopped short, the label says so
    // ("failed at 141 / 513 records") instead of a time left.
    void show_failure();
    // A device-side progress function for the driver.
    auto reporter() {
        return [this](std::size_t written, std::size_t total) { show_progress(written, total); };
    }

    QProgressBar* bar() const { return bar_; }
    QLabel* label() const { return label_; }

private:
    QProgressBar* bar_;
    QLabel* label_;
    procedures::TransferPace pace_;
    QElapsedTimer repaint_clock_;
};

}  // namespace gui
