/*
 * Stores a device's non-volatile memory as a JSON state file and reads it back. save_state always
 * writes format 2: settings, access words, named tables, counter areas and per-processor programs,
 * with each image stored as hex segments of consecutive bytes. load_state accepts format 1 or 2
 * and requires the kind to match. Every word list must have the length the given shape expects,
 * and any parse or check failure becomes core::ValueError; a missing file yields no memory.
 */
#include "sim/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/errors.h"

namespace sim {

namespace {

using nlohmann::json;
// Version 1 knew one table ("current_table") and one program ("image").
constexpr int format_version = 2;
constexpr int first_format_version = 1;

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    // Two upper-case hex digits per byte, high nibble first.
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<std::uint8_t> from_hex(const std::string& text) {
    if (text.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::size_t used = 0;
        // A pair like "1G" parses only its first digit and leaves used at 1; text that is not hex
        // at all makes stoi throw. Either way load_state reports the file as corrupt.
        int value = std::stoi(text.substr(i, 2), &used, 16);
        if (used != 2) throw std::invalid_argument("bad hex digits");
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

json image_to_json(const ProgramImage& image) {
    json segments = json::array();
    std::uint32_t start = 0;
    std::vector<std::uint8_t> run;
    auto flush = [&] {
        if (!run.empty()) segments.push_back({{"address", start}, {"data", to_hex(run)}});
        run.clear();
    };
    for (auto [address, byte] : image) {
        // A byte starts a new segment unless its address follows the current run: bytes at 0x100,
        // 0x101 and 0x200 give segments at 0x100 and 0x200.
        if (run.empty() || address != start + run.size()) {
            flush();
            start = address;
        }
        run.push_back(byte);
    }
    flush();
    return segments;
}

ProgramImage image_from_json(const json& segments) {
    ProgramImage image;
    for (const auto& segment : segments) {
        const json& at = segment.at("address");
        // Addresses must be non-negative integers that fit in 32 bits.
        if (!at.is_number_unsigned() || at.get<std::uint64_t>() > 0xFFFFFFFFu)
            throw std::invalid_argument("image address " + at.dump() + " is not a 32-bit address");
        auto address = at.get<std::uint32_t>();
        auto bytes = from_hex(segment.at("data").get<std::string>());
        // A byte given by two segments keeps the later value.
        for (std::size_t i = 0; i < bytes.size(); ++i) image[address + static_cast<std::uint32_t>(i)] = bytes[i];
    }
    return image;
}

// Reads key as a list of 16-bit words and requires exactly size of them; a missing key throws from
// at().
std::vector<std::uint16_t> words(const json& doc, const std::string& key, std::size_t size) {
    const json& array = doc.at(key);
    if (!array.is_array()) throw std::invalid_argument("\"" + key + "\" is not a list");
    std::vector<std::uint16_t> list;
    for (const auto& word : array) {
        if (!word.is_number_unsigned() || word.get<std::uint64_t>() > 0xFFFF)
            throw std::invalid_argument("\"" + key + "\" holds " + word.dump() + ", not a 16-bit word");
        list.push_back(word.get<std::uint16_t>());
    }
    if (list.size() != size)
        throw std::invalid_argument("\"" + key + "\" holds " + std::to_string(list.size()) + " words instead of " +
                                    std::to_string(size));
    return list;
}

// A version 1 file: the current table and the one program under their old names.
void read_first_format(const json& doc, const NonVolatile& shape, NonVolatile& memory) {
    // A version 1 file can only fill a shape whose one table is "current" and whose programs are
    // all for Processor::bt.
    for (const auto& [name, table] : shape.tables) {
        if (name != "current") throw std::invalid_argument("it has no " + name + " table");
        memory.tables[name] = words(doc, "current_table", table.size());
    }
    for (const auto& [processor, unused] : shape.programs) {
        if (processor != Processor::bt) throw std::invalid_argument("it has no program of a second processor");
        memory.programs[processor] = {image_from_json(doc.at("image")), doc.at("image_valid").get<bool>()};
    }
}

void read_tables_and_programs(const json& doc, const NonVolatile& shape, NonVolatile& memory) {
    const json& tables = doc.at("tables");
    // Tables and programs are read under the names the shape lists: extra entries in the file are
    // ignored, and missing ones throw.
    for (const auto& [name, table] : shape.tables) memory.tables[name] = words(tables, name, table.size());
    const json& programs = doc.at("programs");
    for (const auto& [processor, unused] : shape.programs) {
        const json& program = programs.at(processor_name(processor));
        memory.programs[processor] = {image_from_json(program.at("image")), program.at("valid").get<bool>()};
    }
}

}  // namespace

std::optional<NonVolatile> load_state(const std::string& path, const std::string& kind, const NonVolatile& shape) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No file means no saved memory; any other open failure is an IoError, not a corrupt file.
        if (errno == ENOENT) return std::nullopt;
        throw core::IoError("cannot read state file " + path + ": " + std::strerror(errno));
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        json doc = json::parse(text.str());
        // Missing keys and wrong JSON types throw from at() and get() and land in the catch below.
        const int version = doc.at("version").get<int>();
        if (version != format_version && version != first_format_version)
            throw std::invalid_argument("unknown format version");
        if (doc.at("kind").get<std::string>() != kind)
            throw std::invalid_argument("it belongs to a device of kind \"" + doc.at("kind").get<std::string>() + "\"");
        NonVolatile memory;
        memory.settings = words(doc, "settings", shape.settings.size());
        memory.access = words(doc, "access", shape.access.size());
        // Counter areas are a fixed-size word array, and the list must match its length exactly.
        auto areas = words(doc, "counter_areas", CounterAreas::Words().size());
        CounterAreas::Words area_words;
        std::copy(areas.begin(), areas.end(), area_words.begin());
        memory.counters = CounterAreas(area_words);
        if (version == first_format_version) read_first_format(doc, shape, memory);
        else read_tables_and_programs(doc, shape, memory);
        return memory;
    } catch (const std::exception& e) {
        throw core::ValueError("state file " + path + " is corrupt: " + e.what());
    }
}

void save_state(const std::string& path, const std::string& kind, const NonVolatile& memory) {
    json tables = json::object();
    for (const auto& [name, table] : memory.tables) tables[name] = table;
    json programs = json::object();
    for (const auto& [processor, program] : memory.programs)
        programs[processor_name(processor)] = {{"valid", program.valid}, {"image", image_to_json(program.image)}};
    // clang-format off
    json doc = {
        {"version", format_version},
        {"kind", kind},
        {"settings", memory.settings},
        {"access", memory.access},
        {"tables", tables},
        {"counter_areas", memory.counters.words()},
        {"programs", programs},
    };
    // clang-format on
    std::string text = doc.dump(1) + "\n";
    // Writes a temporary file in the same directory and renames it over the target, so the state
    // file always holds either the old or the new content, never a partial write.
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw core::IoError("cannot write state file " + path + ": " + std::strerror(errno));
    // fsync runs only after a full write and pushes the data to disk before the rename.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // close runs even after a failed write so the descriptor is released; a close failure also
    // counts.
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink, which may overwrite it.
        int saved = errno;
        ::unlink(temporary.c_str());
        throw core::IoError("cannot write state file " + path + ": " + std::strerror(saved));
    }
}

}  // namespace sim
