// Read-back after a write: every register, the access-rights bitmap and each
// table a write sent are read again and compared with what was sent, so that
// a write the device acknowledged but did not keep is caught.
#pragma once
#include "devices/device.h"
#include "procedures/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace procedures {

// What a write sent, in the order it went.
struct WrittenImage {
    struct Setting {
        std::string name;
        long address;
        long value;
    };
    struct Block {
        std::string name;  // "access rights", "current table": names a differing word
        long base;
        std::vector<std::uint16_t> words;
    };
    std::vector<Setting> settings;
    std::optional<Block> access;
    std::vector<Block> tables;

    bool empty() const { return settings.empty() && !access && tables.empty(); }
};

// Reads the image back. A difference logs "Verify failed: {first item}
// reads {value}, {value} was written; {n} difference(s)" at ERROR and is a
// reported failure; a full match logs "Verified: 47 registers, access
// rights, 2 tables" (the parts written). Link failures throw.
Outcome verify_written(devices::Device& device, const WrittenImage& image);

}  // namespace procedures
