// Any byte string as the serial number counter file, read back by a station
// that starts from a number the first two bytes give. The file is read as
// its writer leaves it: decimal digits and an optional line end (blanks and
// carriage returns after them are taken too), 32 bytes at most; an empty
// file gives the start number. Anything else is refused, never read as
// another number, and a refused file is left as it was. A number taken
// leaves the next one in the file.
#include "production/serial_counter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The number the text holds; nullopt for an empty file; -1 for text that is
// no number a counter can hold.
std::optional<long long> expected_next(std::string text) {
    if (text.size() > 32) return -1;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return -1;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path file = fs::temp_directory_path() / ("serial_counter_fuzz_" + std::to_string(::getpid()));
    if (size < 2) return 0;
    const int start = (data[0] | data[1] << 8) % 10000;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    const std::optional<long long> next = expected_next(text);
    const long long expected = next ? std::max<long long>(*next, start) : start;
    const bool refused = (next && *next < 0) || expected > 9999;
    try {
        const int number = production::SerialCounter(file, start).allocate();
        require(!refused && number == expected);
        require(slurp(file) == std::to_string(number + 1) + "\n");
    } catch (const std::runtime_error&) {
        require(refused);
        require(slurp(file) == text);
    }
    return 0;
}
