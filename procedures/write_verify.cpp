/*
 * Reads back the written settings, access block and tables, and compares each word with what was
 * written. Differences counts the mismatches and keeps the text of the first one. Settings are
 * grouped into runs of adjacent addresses so each run is read together. Every read is split into
 * requests of at most 125 words, and read errors pass up to the caller. A clean compare logs a
 * summary; otherwise the first difference and the count are logged and returned as a failure.
 */
#include "procedures/write_verify.h"

#include "logging/logging.h"

#include <algorithm>

namespace procedures {

namespace {

// Words one read request may ask for.
constexpr long max_read = 125;

std::vector<std::uint16_t> read_span(devices::Device& device, long base, std::size_t count) {
    std::vector<std::uint16_t> words;
    words.reserve(count);
    for (std::size_t done = 0; done < count;) {
        // Reading 300 words takes requests of 125, 125 and 50.
        const long n = std::min<long>(max_read, static_cast<long>(count - done));
        const std::vector<std::uint16_t> part = device.read_registers(base + static_cast<long>(done), n);
        words.insert(words.end(), part.begin(), part.end());
        done += static_cast<std::size_t>(n);
    }
    return words;
}

struct Differences {
    int count = 0;
    std::string first;

    void compare(const std::string& item, long read, long written) {
        if (read == written) return;
        // The post-increment tests the old count, so only the first mismatch writes the text.
        if (count++ == 0)
            first = item + " reads " + std::to_string(read) + ", " + std::to_string(written) + " was written";
    }
};

// The settings, read in runs of neighbouring addresses rather than one
// request each.
void compare_settings(devices::Device& device, const std::vector<WrittenImage::Setting>& settings,
                      Differences& differences) {
    std::vector<const WrittenImage::Setting*> sorted;
    for (const auto& s : settings) sorted.push_back(&s);
    // stable_sort keeps the written order among settings at the same address.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->address < b->address; });
    std::vector<std::pair<const WrittenImage::Setting*, long>> read;  // setting, value read
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t end = i + 1;
        // A run grows while the next address repeats or follows the previous one and stays under
        // 125 words from the run's start. Addresses 10, 11, 11, 12, 20 give one 3-word read at 10
        // and a 1-word read at 20.
        while (end < sorted.size() && sorted[end]->address - sorted[i]->address < max_read &&
               sorted[end]->address - sorted[end - 1]->address <= 1)
            ++end;
        const long base = sorted[i]->address;
        const std::vector<std::uint16_t> words =
            read_span(device, base, static_cast<std::size_t>(sorted[end - 1]->address - base + 1));
        for (std::size_t k = i; k < end; ++k)
            read.emplace_back(sorted[k], words[static_cast<std::size_t>(sorted[k]->address - base)]);
        i = end;
    }
    // Named in the order written, so the first difference is the first one sent.
    for (const auto& s : settings)
        for (const auto& [setting, value] : read)
            if (setting == &s) differences.compare(s.name, value, s.value);
}

void compare_block(devices::Device& device, const WrittenImage::Block& block, Differences& differences) {
    const std::vector<std::uint16_t> words = read_span(device, block.base, block.words.size());
    // Each mismatch is named by the block's name and word index, such as "<block name> word 3".
    for (std::size_t i = 0; i < block.words.size(); ++i)
        differences.compare(block.name + " word " + std::to_string(i), words[i], block.words[i]);
}

std::string counted(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string verified_text(const WrittenImage& image) {
    std::vector<std::string> parts;
    if (!image.settings.empty()) parts.push_back(counted(image.settings.size(), "register", "registers"));
    if (image.access) parts.push_back("access rights");
    if (!image.tables.empty()) parts.push_back(counted(image.tables.size(), "table", "tables"));
    std::string text = "Verified:";
    // Gives, for example, "Verified: 3 registers, access rights, 2 tables"; with nothing written
    // it is just "Verified:".
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : " ") + parts[i];
    return text;
}

}  // namespace

Outcome verify_written(devices::Device& device, const WrittenImage& image) {
    logging::debug("Read back what was written");
    Differences differences;
    compare_settings(device, image.settings, differences);
    if (image.access) compare_block(device, *image.access, differences);
    for (const WrittenImage::Block& table : image.tables) compare_block(device, table, differences);
    if (differences.count == 0) {
        logging::info(verified_text(image));
        return {};
    }
    // Gives, for example, "Verify failed: X reads 5, 6 was written; 2 differences".
    const std::string message = "Verify failed: " + differences.first + "; " +
                                counted(static_cast<std::size_t>(differences.count), "difference", "differences");
    logging::error(message);
    return Outcome::failure(nullptr, message, true);
}

}  // namespace procedures
