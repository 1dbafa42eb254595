/*
 * Turns the frames and the event of a feedback record into display lines, hiding access keys.
 * carries_access_key flags a function 5 frame whose value word is neither 0xFF00 nor 0x0000. Such
 * a frame shows bytes 0 to 3 and "**" for every later byte, in both the decimal list form and the
 * hex form. feedback_lines emits up to three lines, always in the order Sent, Event, Received, and
 * skips absent parts.
 */
#include "trov_modbus/feedback.h"

#include "trov_modbus/records.h"

namespace trov_modbus {

namespace {

// The console and the log panel show every frame; the key and the CRC that
// would give it away are shown as "**".
std::string frame_text(const Bytes& frame) {
    // An empty frame is shown the way an empty record value is.
    if (frame.empty()) return to_record_text(std::monostate{});
    if (!carries_access_key(frame)) return to_record_text(frame);
    std::string text = "[";
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i) text += ", ";
        text += i < 4 ? std::to_string(frame[i]) : "**";
    }
    return text + "]";
}

}  // namespace

bool carries_access_key(const Bytes& frame) {
    if (frame.size() < 6 || frame[1] != 5) return false;
    // Bytes 4 and 5 form a big-endian word: 0x1234 counts as a key, while 0xFF00 and 0x0000 are
    // ordinary coil states and are shown in full.
    const unsigned data = (frame[4] << 8) | frame[5];
    return data != 0xFF00 && data != 0x0000;
}

std::string hex_frame(const Bytes& frame) {
    static const char digits[] = "0123456789ABCDEF";
    const bool hide = carries_access_key(frame);
    std::string text;
    text.reserve(frame.size() * 3);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i) text += ' ';
        // For example, 01 05 00 10 12 34 C1 C2 prints as "01 05 00 10 ** ** ** **".
        if (hide && i >= 4) {
            text += "**";
            continue;
        }
        text += digits[frame[i] >> 4];
        text += digits[frame[i] & 15];
    }
    return text;
}

std::vector<std::string> feedback_lines(const Feedback& record) {
    std::vector<std::string> lines;
    if (record.sent) lines.push_back("Sent: " + frame_text(*record.sent));
    if (record.event) lines.push_back("Event: " + *record.event);
    if (record.received) lines.push_back("Received: " + frame_text(*record.received));
    return lines;
}

}  // namespace trov_modbus
