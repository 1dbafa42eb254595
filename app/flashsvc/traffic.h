// --traffic FILE: every frame of a command's link recorded to FILE as CSV,
// appended to what the file already holds, so that a script's calls add up
// to one recording.
#pragma once
#include "trov_modbus/feedback.h"
#include "trov_modbus/traffic_recorder.h"

#include <functional>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace trov_modbus {
class Modbus;
}
namespace session {
class DeviceSession;
}

namespace flashsvc {

class TrafficRecording {
public:
    // No file: records nothing. A file that cannot be written is a
    // core::IoError. A row that cannot be written later (a full disk) ends
    // the recording with an error line on `err`; the command goes on.
    // The bus commands' own link, or a device session's.
    TrafficRecording(trov_modbus::Modbus& link, const std::optional<std::string>& file, std::ostream& err);
    TrafficRecording(session::DeviceSession& session, const std::optional<std::string>& file, std::ostream& err);
    ~TrafficRecording();
    TrafficRecording(const TrafficRecording&) = delete;
    TrafficRecording& operator=(const TrafficRecording&) = delete;

private:
    using SetTap = std::function<void(trov_modbus::FeedbackHandler)>;
    TrafficRecording(SetTap set_tap, const std::optional<std::string>& file, std::ostream& err);

    SetTap set_tap_;
    std::unique_ptr<trov_modbus::TrafficRecorder> recorder_;
};

// Whether a recording of this run has failed: the run then exits 1 even
// when its command succeeded, since the recording is incomplete.
bool traffic_recording_failed();

}  // namespace flashsvc
