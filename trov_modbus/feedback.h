// Feedback records: the link reports every transmission and every reception
// outcome to one handler, synchronously, before the request returns or raises.
#pragma once
#include "trov_modbus/bytes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trov_modbus {

// One call carries one of three shapes: `sent` alone; `event` with `received`;
// `event` alone (the switch from fast to legacy reception). A "No_response"
// event has `received` present but empty, which is distinct from absent.
struct Feedback {
    std::optional<Bytes> sent;
    std::optional<std::string> event;
    std::optional<Bytes> received;

    bool operator==(const Feedback&) const = default;
};

using FeedbackHandler = std::function<void(const Feedback&)>;

// The record's fields as console lines, in field order:
// "Sent: [1, 3, 0, 0, 0, 1, 132, 10]", "Event: No_response", "Received: None"
// (empty bytes print as None). The access key of an unlock frame (a coil
// write whose data is neither ON nor OFF) and its CRC print as "**".
std::vector<std::string> feedback_lines(const Feedback& record);

// A write-single-coil frame whose data word is neither ON nor OFF carries the
// device's access key (the device echoes it in its reply): whatever shows
// frames must hide bytes 4 onwards of it.
bool carries_access_key(const Bytes& frame);

// The bytes as upper-case hex pairs separated by blanks ("01 03 00 00"),
// with the access key of an unlock frame and its CRC as "**".
std::string hex_frame(const Bytes& frame);

}  // namespace trov_modbus
