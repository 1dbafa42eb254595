#include "trov_modbus/feedback.h"

#include "trov_modbus/records.h"

namespace trov_modbus {

namespace {

std::string bytes_or_none(const Bytes& bytes) {
    return bytes.empty() ? to_record_text(std::monostate{}) : to_record_text(bytes);
}

}  // namespace

std::vector<std::string> feedback_lines(const Feedback& record) {
    std::vector<std::string> lines;
    if (record.sent) lines.push_back("Sent: " + bytes_or_none(*record.sent));
    if (record.event) lines.push_back("Event: " + *record.event);
    if (record.received) lines.push_back("Received: " + bytes_or_none(*record.received));
    return lines;
}

}  // namespace trov_modbus
