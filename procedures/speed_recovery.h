// A device is never left at the programming speed. A transfer that failed
// once HIGH_SPEED was sent may have left the device at 460800 baud while
// the link went back to its own rate: from then on it answers nobody until
// it is power-cycled. These bring it back.
#pragma once

namespace devices {
class Device;
}

namespace procedures {

// Sends NORMAL_SPEED at 460800 baud (a few tries), puts the link back to
// its initial rate and reads the device's software id there. Logs what
// happened; when the device does not answer at the link's rate, says it may
// still be at 460800 baud and must be power-cycled. True when it answers.
bool bring_back_to_normal_speed(devices::Device& device);

// Whether the device answers (its software id) at the link's rate; when it
// is silent there, it is tried once at 460800 baud and, if it answers
// there, brought back. True when it answers at the link's rate at the end.
bool answers_at_link_rate(devices::Device& device);

}  // namespace procedures
