#include "traffic.h"

#include "core/errors.h"
#include "trov_modbus/modbus.h"

namespace flashsvc {

namespace {

bool failed = false;

}  // namespace

TrafficRecording::TrafficRecording(trov_modbus::Modbus& link, const std::optional<std::string>& file, std::ostream& err)
    : link_(link) {
    if (!file) return;
    recorder_ = std::make_unique<trov_modbus::TrafficRecorder>(*file, trov_modbus::TrafficRecorder::Mode::append);
    link_.set_traffic_tap([this, &err](const trov_modbus::Feedback& record) {
        recorder_->record(record);
        if (recorder_->error().empty() || failed) return;
        failed = true;
        err << "IOError: " << recorder_->error() << std::endl;
    });
}

TrafficRecording::~TrafficRecording() {
    if (recorder_) link_.set_traffic_tap({});
}

bool traffic_recording_failed() { return failed; }

}  // namespace flashsvc
