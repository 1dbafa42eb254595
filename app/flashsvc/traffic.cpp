/*
 * Records each frame of a link's traffic to a file, in append mode, through a tap set on either a
 * Modbus link or a device session. Both public constructors only wrap the tap setter; the private
 * one opens the recorder and installs the tap, and the destructor removes the tap again. A
 * file-level flag makes sure that only the first write error is reported.
 */
#include "traffic.h"

#include "core/errors.h"
#include "session/device_session.h"
#include "trov_modbus/modbus.h"

namespace flashsvc {

namespace {

// Shared by every recording in the process; once set, no later failure prints another line, and
// traffic_recording_failed reports it.
bool failed = false;

}  // namespace

TrafficRecording::TrafficRecording(trov_modbus::Modbus& link, const std::optional<std::string>& file, std::ostream& err)
    : TrafficRecording([&link](trov_modbus::FeedbackHandler tap) { link.set_traffic_tap(std::move(tap)); }, file, err) {
}

TrafficRecording::TrafficRecording(session::DeviceSession& session, const std::optional<std::string>& file,
                                   std::ostream& err)
    : TrafficRecording([&session](trov_modbus::FeedbackHandler tap) { session.set_traffic_tap(std::move(tap)); }, file,
                       err) {}

TrafficRecording::TrafficRecording(SetTap set_tap, const std::optional<std::string>& file, std::ostream& err)
    : set_tap_(std::move(set_tap)) {
    // No file: no tap is installed and recorder_ stays null, so the destructor leaves the link's
    // tap as it is.
    if (!file) return;
    recorder_ = std::make_unique<trov_modbus::TrafficRecorder>(*file, trov_modbus::TrafficRecorder::Mode::append);
    // The tap holds this and err by reference, so both must outlive it; the destructor takes it
    // off.
    set_tap_([this, &err](const trov_modbus::Feedback& record) {
        recorder_->record(record);
        if (recorder_->error().empty() || failed) return;
        failed = true;
        err << "IOError: " << recorder_->error() << std::endl;
    });
}

TrafficRecording::~TrafficRecording() {
    // An empty handler takes the tap off before recorder_ is destroyed.
    if (recorder_) set_tap_({});
}

bool traffic_recording_failed() { return failed; }

}  // namespace flashsvc
