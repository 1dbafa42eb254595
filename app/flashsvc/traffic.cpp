#include "traffic.h"

#include "core/errors.h"
#include "trov_modbus/modbus.h"

namespace flashsvc {

TrafficRecording::TrafficRecording(trov_modbus::Modbus& link, const std::optional<std::string>& file) : link_(link) {
    if (!file) return;
    recorder_ = std::make_unique<trov_modbus::TrafficRecorder>(*file, trov_modbus::TrafficRecorder::Mode::append);
    link_.set_traffic_tap([this](const trov_modbus::Feedback& record) { recorder_->record(record); });
}

TrafficRecording::~TrafficRecording() {
    if (recorder_) link_.set_traffic_tap({});
}

void TrafficRecording::check() const {
    if (recorder_ && !recorder_->error().empty()) throw core::IoError(recorder_->error());
}

}  // namespace flashsvc
