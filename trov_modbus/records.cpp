/*
 * Builds the record text form. Each to_record_text overload turns one result into a string: lists
 * go through number_list, texts through quote_text, and DeviceIdentification through key_text and
 * value_text in its stored order. DeviceIdentification keeps its entries in a vector searched
 * linearly by key, so a key keeps its first position.
 */
#include "trov_modbus/records.h"

#include "core/text.h"

#include <array>
#include <cstdio>

namespace trov_modbus {

namespace {

// Indexed by object id 0 to 6.
constexpr std::array<const char*, 7> object_names = {"VendorName",  "ProductCode", "MajorMinorRevision", "VendorUrl",
                                                     "ProductName", "ModelName",   "UserApplicationName"};

// Needs size() and operator[]; e.g. {10, 258} gives "[10, 258]" and an empty sequence gives "[]".
template <typename Seq>
std::string number_list(const Seq& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// Code points below 0x20, 0x7F, 0x80 to 0xA0 and 0xAD count as unprintable; quote_text escapes
// those below 0x100 as \xNN.
bool printable(char32_t cp) { return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0xA0) && cp != 0xAD; }

std::string key_text(const DeviceIdentification::Key& key) {
    if (const auto* name = std::get_if<std::string>(&key)) return quote_text(*name);
    return std::to_string(std::get<int>(key));
}

std::string value_text(const DeviceIdentification::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return quote_text(*text);
    return to_record_text(std::get<Bytes>(value));
}

}  // namespace

// Replacing keeps the entry's position. The string "3" and the int 3 are different keys.
void DeviceIdentification::set(Key key, Value value) {
    for (auto& [k, v] : entries_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer stays valid only until a set() that adds a new key.
const DeviceIdentification::Value* DeviceIdentification::find(const Key& key) const {
    for (const auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

std::optional<std::string> device_id_object_name(int object_id) {
    // Negative ids and ids of 7 or more give nullopt; e.g. 4 gives "ProductName".
    if (object_id < 0 || object_id >= static_cast<int>(object_names.size())) return std::nullopt;
    return object_names[static_cast<std::size_t>(object_id)];
}

// Quotes like the record text form the console has always shown: single
// quotes unless the text holds one and no double quote.
std::string quote_text(const std::string& utf8) {
    const bool has_single = utf8.find('\'') != std::string::npos;
    const bool has_double = utf8.find('"') != std::string::npos;
    // e.g. it's has a single quote and no double, so it prints as "it's". A text holding both
    // kinds keeps single quotes and escapes its single quote as \'.
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    for (std::size_t i = 0; i < utf8.size();) {
        // A byte that is not UTF-8 stands for itself.
        const std::size_t at = i;
        // An undecodable byte stands in as its own value: 0x85 then prints as \x85, while 0xE9 is
        // printable and is written back as a two-byte UTF-8 sequence.
        const char32_t cp = core::next_code_point(utf8, i).value_or(static_cast<unsigned char>(utf8[at]));
        if (cp == '\\' || cp == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (!printable(cp) && cp < 0x100) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            core::append_utf8(out, cp);
        }
    }
    out += quote;
    return out;
}

std::string to_record_text(std::monostate) { return "None"; }
std::string to_record_text(long value) { return std::to_string(value); }
std::string to_record_text(const std::vector<std::uint16_t>& words) { return number_list(words); }
std::string to_record_text(const Bytes& bytes) { return number_list(bytes); }
std::string to_record_text(const std::string& text) { return quote_text(text); }

std::string to_record_text(const CommEventCounter& r) {
    return "{'Status': " + std::to_string(r.status) + ", 'Event count': " + std::to_string(r.event_count) + "}";
}

std::string to_record_text(const CommEventLog& r) {
    return "{'Status': " + std::to_string(r.status) + ", 'Event count': " + std::to_string(r.event_count) +
           ", 'Message count': " + std::to_string(r.message_count) + ", 'Events': " + to_record_text(r.events) + "}";
}

std::string to_record_text(const ServerId& r) {
    return "{'Server ID': " + quote_text(r.server_id) +
           ", 'Run indicator status': " + quote_text(r.run_indicator_status) + "}";
}

std::string to_record_text(const DeviceIdentification& r) {
    std::string out = "{";
    for (std::size_t i = 0; i < r.entries().size(); ++i) {
        if (i) out += ", ";
        out += key_text(r.entries()[i].first) + ": " + value_text(r.entries()[i].second);
    }
    return out + "}";
}

std::string to_record_text(const std::optional<DeviceIdentification>& r) {
    // No identification prints as None.
    return r ? to_record_text(*r) : to_record_text(std::monostate{});
}

}  // namespace trov_modbus
