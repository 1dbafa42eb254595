// Result records of the link's requests and their record text form, the way
// the main window and flashsvc print them: words as [10, 258], maps as
// {'Status': 0, 'Event count': 3}, texts in single quotes, no result as None.
// Raw bytes print as plain lists of numbers.
#pragma once
#include "trov_modbus/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace trov_modbus {

// Function 11.
struct CommEventCounter {
    std::uint16_t status = 0;       // "Status"
    std::uint16_t event_count = 0;  // "Event count"
    bool operator==(const CommEventCounter&) const = default;
};

// Function 12.
struct CommEventLog {
    std::uint16_t status = 0;         // "Status"
    std::uint16_t event_count = 0;    // "Event count"
    std::uint16_t message_count = 0;  // "Message count"
    Bytes events;                     // "Events", in the order the device sent them
    bool operator==(const CommEventLog&) const = default;
};

// Function 17.
struct ServerId {
    std::string server_id;             // "Server ID" (UTF-8 from the device's Latin-1 bytes)
    std::string run_indicator_status;  // "Run indicator status": "ON" or "OFF"
    bool operator==(const ServerId&) const = default;
};

// Function 43 / MEI 14: objects 0 to 6 under their names with text values
// (UTF-8 from Latin-1), any other object under its id with its raw bytes.
// Keeps the order of first appearance; a later object with the same key
// replaces the value.
class DeviceIdentification {
public:
    using Key = std::variant<std::string, int>;
    using Value = std::variant<std::string, Bytes>;
    using Entry = std::pair<Key, Value>;

    void set(Key key, Value value);
    const Value* find(const Key& key) const;
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool operator==(const DeviceIdentification&) const = default;

private:
    std::vector<Entry> entries_;
};

// Name of identification object `object_id`, or nullopt above 6.
std::optional<std::string> device_id_object_name(int object_id);

// Text in single quotes with escapes, e.g. 'ABC'.
std::string quote_text(const std::string& utf8);

std::string to_record_text(std::monostate);  // "None"
std::string to_record_text(long value);
std::string to_record_text(const std::vector<std::uint16_t>& words);
std::string to_record_text(const Bytes& bytes);
std::string to_record_text(const std::string& text);
std::string to_record_text(const CommEventCounter& record);
std::string to_record_text(const CommEventLog& record);
std::string to_record_text(const ServerId& record);
std::string to_record_text(const DeviceIdentification& record);
std::string to_record_text(const std::optional<DeviceIdentification>& record);

}  // namespace trov_modbus
