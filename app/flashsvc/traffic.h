// --traffic FILE: every frame of a command's link recorded to FILE as CSV,
// appended to what the file already holds, so that a script's calls add up
// to one recording.
#pragma once
#include "trov_modbus/traffic_recorder.h"

#include <memory>
#include <optional>
#include <string>

namespace trov_modbus {
class Modbus;
}

namespace flashsvc {

class TrafficRecording {
public:
    // No file: records nothing. A file that cannot be written is a core::IoError.
    TrafficRecording(trov_modbus::Modbus& link, const std::optional<std::string>& file);
    ~TrafficRecording();
    TrafficRecording(const TrafficRecording&) = delete;
    TrafficRecording& operator=(const TrafficRecording&) = delete;

    // A core::IoError when a row could not be written (the command itself
    // has run to its end).
    void check() const;

private:
    trov_modbus::Modbus& link_;
    std::unique_ptr<trov_modbus::TrafficRecorder> recorder_;
};

}  // namespace flashsvc
