// Feeds arbitrary text to the HEX parser and file check. Both may refuse the
// input with a core::ValueError; anything else (a crash, another exception,
// an accepted file whose records do not parse) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/hex_file.h"

namespace {

std::vector<std::string> split_lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        lines.back() += static_cast<char>(data[i]);
        if (data[i] == '\n') lines.emplace_back();
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines = split_lines(data, size);
    for (const std::string& line : lines) {
        try {
            const auto bytes = devices::hex_line_to_byte_list(line);
            if (bytes.size() % 2 != 0) std::abort();
            if (devices::bytes_to_words(bytes).size() != bytes.size() / 2) std::abort();
        } catch (const core::ValueError&) {}
    }
    bool accepted = true;
    try {
        devices::validate_hex_lines(lines);
    } catch (const devices::HexFileError&) {
        accepted = false;
    }
    // An accepted file must transfer without a parse error, every record within one request.
    if (accepted)
        for (const std::string& line : lines) {
            if (devices::is_blank_line(line)) continue;
            const auto bytes = devices::hex_line_to_byte_list(line);
            if (bytes.size() > devices::max_record_bytes) std::abort();
        }
    return 0;
}
