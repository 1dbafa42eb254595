/*
 * Finds and reads the two firmware files, one per processor. read_firmware splits a file into
 * lines and validates them together before returning any; find_firmware_files walks a folder,
 * hands each matching ".hex" file to the caller's loader and keeps the first accepted path per
 * side; firmware_folder_verdict logs the outcome and gives the folder entry a colour.
 */
#include "procedures/firmware_folder.h"

#include "configs/json_file.h"
#include "devices/hex_file.h"
#include "logging/logging.h"
#include "procedures/folder_walk.h"

namespace procedures {

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    // Case-sensitive suffix test, so ".HEX" does not match.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

const FirmwareSide& bt_side() {
    // Built once on the first call; every caller gets the same object.
    static const FirmwareSide side{"BT", "VuVO_ZU"};
    return side;
}

const FirmwareSide& ht_side() {
    static const FirmwareSide side{"HT", "ReVA_ZE"};
    return side;
}

std::vector<std::string> read_firmware(const std::string& path) {
    const std::string text = configs::read_text_file(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Each line keeps its "\n"; a last line without one runs to the end of the text, and an
        // empty file gives no lines.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    // Every line is checked before any is returned; a file that fails throws and yields nothing.
    devices::validate_firmware(lines);
    return lines;
}

FolderFirmware find_firmware_files(const std::string& folder, const LoadFirmware& load, bool announce) {
    FolderFirmware found;
    const auto try_side = [&](const FirmwareSide& side, std::optional<std::string>& slot, const std::string& path) {
        if (announce) logging::debug("Found " + side.kind + " firmware: " + path);
        try {
            load(side, path);
            // The path is stored only after load returns, so a refused file leaves the slot empty
            // and a later file of that side can still be tried.
            slot = path;
        } catch (const std::exception& e) {
            logging::error("Failed to load " + side.kind + " firmware: " + e.what());
        }
    };
    for (const std::filesystem::path& file : files_below(folder)) {
        const std::string name = file.filename().string();
        if (!ends_with(name, ".hex")) continue;
        const std::string path = file.string();
        // A side's pattern is tested only while that side is unfilled, BT's first: a name holding
        // both patterns goes to BT, or to HT once BT is taken.
        if (!found.bt && contains(name, bt_side().pattern)) try_side(bt_side(), found.bt, path);
        else if (!found.ht && contains(name, ht_side().pattern)) try_side(ht_side(), found.ht, path);
    }
    return found;
}

std::string firmware_folder_verdict(const FolderFirmware& found) {
    if (found.bt && found.ht) {
        logging::info("Both BT and HT firmware files loaded successfully");
        return "greenyellow";
    }
    if (found.bt || found.ht) {
        logging::warning("Only " + std::string(found.bt ? "BT" : "HT") + " firmware file found");
        return "yellow";
    }
    logging::error("No firmware files found in directory");
    return "red";
}

}  // namespace procedures
