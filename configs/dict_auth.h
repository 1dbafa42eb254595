// Checksum protection of the settings files: a CRC-32 over a canonical text
// of the object, followed by the build's private key word. Only files that
// carry a matching `CHECKSUM` member reach a device.
#pragma once
#include "configs/json_text.h"

#include "build_keys.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace configs {

// Build setting; never log or show it.
inline constexpr std::string_view PRIVATE_KEY = build_keys::private_key;

inline constexpr const char* checksum_member = "CHECKSUM";

// Canonical text of `value`: what the checksum covers, without the key.
std::string canonical_text(const Json& value);

// Removes `CHECKSUM` from `dict` (wherever it stands) and returns the
// CRC-32 of the canonical text of the rest followed by `key`.
std::uint32_t compute_checksum(Json& dict, std::string_view key = PRIVATE_KEY);

// True when `dict` holds a `CHECKSUM` number equal to its computed checksum.
// Afterwards `dict` has no `CHECKSUM` member, whatever the result.
bool authenticity(Json& dict, std::string_view key = PRIVATE_KEY);

// Reads and parses the file, checks it and returns it without `CHECKSUM`.
// core::IoError from the file system, core::ValueError for malformed JSON and
// "Json file is corrupted (bad checksum)".
Json load_json_file(const std::string& filepath, std::string_view key = PRIVATE_KEY);

}  // namespace configs
