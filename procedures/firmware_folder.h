// The two firmware files of a Ri-ZE (one per processor): which side a file
// belongs to by its name, a file read and checked whole before it is held,
// and the search of a firmware folder for one file of each side.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace procedures {

// One processor's firmware: files whose base name contains `pattern`.
struct FirmwareSide {
    std::string kind;     // "BT" or "HT", as the log lines name it
    std::string pattern;  // "VuVO_ZU" or "ReVA_ZE"
};
const FirmwareSide& bt_side();  // the processor on the bus
const FirmwareSide& ht_side();  // the second processor, reached through BT

// Every line of the file, each with its line end, after the whole file was
// checked: records, checksums, at least one data record and the end-of-file
// record last. Throws core::IoError when the file cannot be read and
// devices::HexFileError when it must not be sent; nothing is logged.
std::vector<std::string> read_firmware(const std::string& path);

// A side's file accepted by a folder search, by path.
struct FolderFirmware {
    std::optional<std::string> bt;
    std::optional<std::string> ht;
};

// Loads one side's file (the panel's row); throws to refuse it.
using LoadFirmware = std::function<void(const FirmwareSide& side, const std::string& path)>;

// Visits the folder and its sub-folders (names in order, directory links not
// followed) and hands `load` the ".hex" files (lower case): a name holding
// BT's pattern while no BT file is accepted goes to BT, else one holding
// HT's pattern while no HT file is accepted goes to HT. The first file of a
// side that loads wins; a refused one is logged "Failed to load {kind}
// firmware: {exc}" and the search goes on. With `announce`, each try is
// preceded by the debug line "Found {kind} firmware: {path}".
FolderFirmware find_firmware_files(const std::string& folder, const LoadFirmware& load, bool announce);

// Logs the verdict of a folder search and gives the folder entry's colour:
// both ("greenyellow", "Both BT and HT firmware files loaded successfully"),
// one ("yellow", warning "Only {kind} firmware file found") or none ("red",
// error "No firmware files found in directory").
std::string firmware_folder_verdict(const FolderFirmware& found);

}  // namespace procedures
