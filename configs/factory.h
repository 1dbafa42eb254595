// The factory access key: data word of the UNLOCK command. A build setting;
// never log or show it.
#pragma once
#include "build_keys.h"

#include <cstdint>

namespace configs {

inline constexpr std::uint16_t FACTORY_KEY = build_keys::factory_key;

}  // namespace configs
