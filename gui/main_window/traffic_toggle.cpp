/*
 * A checkable button that records, through the device session, each feedback record to a CSV file.
 * A click while idle asks the chooser for a file and calls start, which opens a TrafficRecorder
 * and installs a tap on the session; a click while recording calls stop, which removes the tap
 * before letting go of the recorder. The tap runs on the session's thread and posts the first
 * write failure to the GUI thread, where report_failure ends the recording. show_state keeps the
 * check state, text and tooltip in step with whether a recorder exists.
 */
#include "gui/main_window/traffic_toggle.h"

#include "gui/session/gui_thread.h"
#include "session/device_session.h"

#include "core/errors.h"
#include "gui/widgets/file_dialogs.h"
#include "logging/logging.h"
#include "trov_modbus/modbus.h"
#include "trov_modbus/traffic_recorder.h"

#include <QDateTime>
#include <QTimer>

namespace gui {

namespace {

const QString idle_text = QStringLiteral("Record traffic…");
const QString recording_text = QStringLiteral("Stop recording");

// Stamped to the second, so successive recordings get different default names.
QString proposed_name() { return "traffic-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".csv"; }

}  // namespace

TrafficToggle::TrafficToggle(session::DeviceSession& session, QWidget* parent)
    : QPushButton(idle_text, parent), session_(session), choose_([](QWidget* parent) {
          return save_file_dialog(parent, "Record traffic to a CSV file", "CSV files (*.csv);;All files (*)", "csv",
                                  proposed_name());
      }) {
    setCheckable(true);
    // Both texts fit without the button changing size.
    setMinimumWidth(
        std::max(fontMetrics().horizontalAdvance(idle_text), fontMetrics().horizontalAdvance(recording_text)) +
        fontMetrics().horizontalAdvance("MMM"));
    connect(this, &QPushButton::clicked, this, &TrafficToggle::on_clicked);
    show_state();
}

TrafficToggle::~TrafficToggle() {
    // The tap captures this and a raw recorder pointer, so it must be gone before the recorder is
    // destroyed.
    if (recorder_) session_.set_traffic_tap({});
}

QString TrafficToggle::file() const {
    return recorder_ ? QString::fromStdString(recorder_->file().string()) : QString();
}

void TrafficToggle::on_clicked() {
    if (recording()) {
        stop();
        return;
    }
    const QString chosen = choose_(window());
    // A cancelled dialog returns an empty name; show_state still undoes the check the click itself
    // toggled.
    if (!chosen.isEmpty()) start(chosen);
    show_state();
}

bool TrafficToggle::start(const QString& file) {
    // The old tap and file are released before a new recorder replaces them.
    if (recording()) stop();
    try {
        recorder_ = std::make_unique<trov_modbus::TrafficRecorder>(file.toStdString());
    } catch (const core::IoError& exc) {
        logging::error(std::string("Record traffic failed: ") + exc.what());
        show_state();
        return false;
    }
    // Cleared so that a failure in the new recording is reported once.
    failure_pending_ = false;
    // Frames come on the session's thread; the window hears of a failure on its own.
    session_.set_traffic_tap([this, recorder = recorder_.get()](const trov_modbus::Feedback& record) {
        recorder->record(record);
        if (!recorder->error().empty() && !failure_pending_) {
            failure_pending_ = true;
            post_to_gui(QPointer<TrafficToggle>(this), [this, error = recorder->error()] { report_failure(error); });
        }
    });
    logging::info("Recording traffic to " + file.toStdString());
    show_state();
    return true;
}

void TrafficToggle::stop() {
    if (!recorder_) return;
    // Once the tap is gone no frame is being recorded any more.
    session_.set_traffic_tap({});
    // recorder_ is left null, so show_state sees no recording, while the local keeps the recorder
    // alive for the log line.
    const auto recorder = std::move(recorder_);
    logging::info("Traffic recording stopped: " + std::to_string(recorder->rows()) + " rows in " +
                  recorder->file().string());
    show_state();
}

void TrafficToggle::report_failure(const std::string& error) {
    // A failure posted after the user already stopped finds no recorder and is ignored.
    if (!recorder_) return;
    logging::error("Record traffic failed: " + error);
    stop();
}

void TrafficToggle::show_state() {
    setChecked(recording());
    setText(recording() ? recording_text : idle_text);
    setToolTip(recording() ? "Recording every frame to " + file() + "; click to stop"
                           : "Record every frame sent and received to a CSV file");
}

}  // namespace gui
