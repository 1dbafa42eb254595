/*
 * Parses JSON through nlohmann's SAX interface into an ordered tree and writes it back with its
 * own serialiser. TreeBuilder receives each parse event and keeps a stack of open containers. It
 * places each value either at the end of the open array or in the member named by the last key,
 * and its first failure becomes the message of the ValueError that parse_json throws. dumps
 * recurses through write_value, which renders strings through quote_string and floats through
 * format_float.
 */
#include "configs/json_text.h"

#include "core/errors.h"
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace configs {

namespace {

// Builds the tree the way the files are meant to be read: a repeated member
// name keeps its first position and takes its last value. Also refuses what
// would be read wrongly or dangerously deep.
class TreeBuilder {
public:
    explicit TreeBuilder(Json& root) : root_(root) {}

    const std::string& error() const { return error_; }

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    // A token with no point and no exponent was an integer too large for 64 bits, such as
    // 18446744073709551616; only real decimals pass.
    bool number_float(Json::number_float_t v, const std::string& token) {
        // The lexer hands integers that overflow 64 bits over as floats;
        // keeping them would silently change the number.
        if (token.find_first_of(".eE") == std::string::npos) return fail("integer out of range: " + token);
        return put(v);
    }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(Json::binary_t&) { return fail("unexpected binary value"); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    // For a repeated name, try_emplace finds the existing index, so the member keeps its first
    // slot and the next value overwrites it: {"a":1,"b":2,"a":3} yields a=3, then b=2.
    bool key(std::string& name) {
        Open& top = stack_.back();
        auto& members = *top.value->get_ptr<Json::object_t*>();
        const auto [found, added] = top.index.try_emplace(name, members.size());
        // Appends through the underlying vector and skips ordered_map's own search; `index` has
        // already settled whether the name is new.
        if (added) members.Container::emplace_back(name, nullptr);
        // The pointer is taken after any emplace_back, which can reallocate the vector. It stays
        // valid because this object gains no member before its value is placed.
        member_ = &members.Container::operator[](found->second).second;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) { return fail(ex.what()); }

private:
    // An open object or array; objects index their member names so that a
    // file with many members is read in linear time.
    struct Open {
        Json* value;
        std::unordered_map<std::string, std::size_t> index;
    };

    // Stores the value at the root when nothing is open, otherwise in the open array or in the
    // member named by the last key. It returns where the value went so that open() can push it.
    template <class V>
    Json* place(V&& v) {
        if (stack_.empty()) {
            root_ = std::forward<V>(v);
            return &root_;
        }
        Json& top = *stack_.back().value;
        if (top.is_array()) {
            top.emplace_back(std::forward<V>(v));
            return &top.back();
        }
        *member_ = std::forward<V>(v);
        return member_;
    }
    template <class V>
    bool put(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(Json&& container) {
        // Counts the open containers, so at max_json_depth the next object or array is refused;
        // this also bounds the recursion of write_value on output.
        if (static_cast<int>(stack_.size()) >= max_json_depth)
            return fail("nesting deeper than " + std::to_string(max_json_depth) + " levels");
        stack_.push_back({place(std::move(container)), {}});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    bool fail(std::string message) {
        // Only the first message is kept, so a later report cannot overwrite the cause.
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    Json& root_;
    std::vector<Open> stack_;
    Json* member_ = nullptr;
    std::string error_;
};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
std::string without_exception_tag(const std::string& message) {
    // A message without the tag, such as one from fail(), passes through unchanged.
    if (!message.starts_with("[json.exception.")) return message;
    auto end = message.find("] ");
    return end == std::string::npos ? message : message.substr(end + 2);
}

void append_hex4(std::string& out, std::uint32_t unit) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
}

void append_escaped(std::string& out, std::uint32_t cp) {
    switch (cp) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
        out += static_cast<char>(cp);
    } else if (cp > 0xFFFF) {
        cp -= 0x10000;
        append_hex4(out, 0xD800 + (cp >> 10));
        append_hex4(out, 0xDC00 + (cp & 0x3FF));
    } else {
        // Other control characters, DEL and the rest of the range up to U+FFFF each become one
        // escape.
        append_hex4(out, cp);
    }
}

void write_value(std::string& out, const Json& v, int indent, int level);

void new_line(std::string& out, int indent, int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * level, ' ');
}

template <class Range, class WriteElement>
void write_container(std::string& out, const Range& elements, char open, char close, int indent, int level,
                     WriteElement write_element) {
    // Empty containers stay on one line, as {} or [].
    if (elements.begin() == elements.end()) {
        out += open;
        out += close;
        return;
    }
    out += open;
    bool first = true;
    for (const auto& element : elements) {
        if (!first) out += ',';
        first = false;
        // Each element starts a line one level deeper; with indent 0 the line has no blanks, which
        // gives the canonical one-per-line text.
        new_line(out, indent, level + 1);
        write_element(element);
    }
    new_line(out, indent, level);
    out += close;
}

void write_value(std::string& out, const Json& v, int indent, int level) {
    switch (v.type()) {
        case Json::value_t::object:
            write_container(out, *v.get_ptr<const Json::object_t*>(), '{', '}', indent, level, [&](const auto& member) {
                out += quote_string(member.first);
                out += ": ";
                write_value(out, member.second, indent, level + 1);
            });
            return;
        case Json::value_t::array:
            write_container(out, *v.get_ptr<const Json::array_t*>(), '[', ']', indent, level,
                            [&](const Json& element) { write_value(out, element, indent, level + 1); });
            return;
        case Json::value_t::string: out += quote_string(v.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        case Json::value_t::number_float: out += format_float(v.get<double>()); return;
        case Json::value_t::null: out += "null"; return;
        // Reached only by the value types not listed above; the parser never yields binary,
        // because TreeBuilder refuses it.
        default: throw core::ValueError("value cannot be written as JSON");
    }
}

}  // namespace

Json parse_json(std::string_view text) {
    Json root;
    TreeBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        throw core::ValueError(without_exception_tag(builder.error()));
    return root;
}

std::string dumps(const Json& value, int indent) {
    std::string out;
    write_value(out, value, indent, 0);
    return out;
}

std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

    char buf[64];
    // Scientific form with the fewest digits that read back exactly: 1234.5 gives 1.2345e+03.
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
    const auto e_pos = sci.find('e');
    int exponent = 0;
    // Skips the 'e' and any '+' before reading the exponent; a '-' is left for from_chars to read.
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    if (exponent < -4 || exponent >= 16) return std::string(sci);

    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    // Worked examples: 1.2345e+03 gives digits 12345 and point 4, so 1234.5; 1e+02 gives 100.0;
    // 1.5e-03 gives point -2, so 0.0015.
    const int point = exponent + 1;  // digits before the decimal point
    const int count = static_cast<int>(digits.size());

    std::string out = negative ? "-" : "";
    if (point <= 0) out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (point >= count) out += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    else out += digits.substr(0, point) + "." + digits.substr(point);
    return out;
}

std::string quote_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();)
        append_escaped(out, core::next_code_point(text, pos).value_or(0xFFFD));
    out += '"';
    return out;
}

}  // namespace configs
