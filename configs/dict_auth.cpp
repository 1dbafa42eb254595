/*
 * Implements the settings-file checksum: the canonical text of the JSON object without CHECKSUM,
 * followed by the key, then a zlib CRC-32. load_json_file reads the file and calls authenticity,
 * which copies the stored CHECKSUM, lets compute_checksum erase it and compares the two as
 * numbers.
 */
#include "configs/dict_auth.h"

#include "configs/json_file.h"
#include "core/errors.h"

#include <zlib.h>

namespace configs {

namespace {

std::uint32_t crc32_of(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (!bytes.empty()) {
        // Chunks of at most 2^30 bytes keep each length within uInt, and the running crc chains
        // them into one CRC.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), chunk);
        bytes.remove_prefix(chunk);
    }
    return static_cast<std::uint32_t>(crc);
}

// Equal as numbers; a text, truth value or anything else never matches.
bool stored_matches(const Json& stored, std::uint32_t computed) {
    if (stored.is_number_unsigned()) return stored.get<std::uint64_t>() == computed;
    if (stored.is_number_integer()) return stored.get<std::int64_t>() == computed;
    // A stored float such as 12345.0 still matches a computed 12345.
    if (stored.is_number_float()) return stored.get<double>() == static_cast<double>(computed);
    return false;
}

}  // namespace

std::string canonical_text(const Json& value) { return dumps(value, 0); }

std::uint32_t compute_checksum(Json& dict, std::string_view key) {
    if (dict.is_object()) dict.erase(checksum_member);
    std::string text = canonical_text(dict);
    text += key;
    return crc32_of(text);
}

bool authenticity(Json& dict, std::string_view key) {
    if (!dict.is_object()) return false;
    const auto found = dict.find(checksum_member);
    if (found == dict.end()) return false;
    // Copied because compute_checksum erases the member that found points to.
    const Json stored = *found;
    return stored_matches(stored, compute_checksum(dict, key));
}

Json load_json_file(const std::string& filepath, std::string_view key) {
    Json dict = read_json_file(filepath);
    if (!authenticity(dict, key)) throw core::ValueError("Json file is corrupted (bad checksum)");
    return dict;
}

}  // namespace configs
