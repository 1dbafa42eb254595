// Backing up a device: its settings, access rights and tables read from it
// and written as a new folder of the settings loaders' own signed files, so
// that "Write all" (or flashsvc load) gives the same device, or a
// replacement, the same configuration again.
//
// A backup only reads: it sends no write and no command, and needs no
// unlocking. Everything is read before anything is written to disk, and
// the folder is written whole or not at all: a failed read, a full disk or
// an unwritable folder leaves nothing behind and says what failed.
//
//   const procedures::Backup b = procedures::backup_device(device, "/home/tech/backups");
//   if (b.outcome) show(b.folder);
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

struct BackupOptions {
    // The date in the names; none: today (local time).
    std::optional<std::chrono::year_month_day> day;
};

struct Backup {
    // A failure is logged "Backup failed: {message}"; its message names the
    // read or the file that failed.
    Outcome outcome;
    std::string folder;              // the folder made; empty on failure
    std::vector<std::string> files;  // its files, settings first
};

// Reads the device and writes the backup as a new folder in `parent` (which
// must exist), named after the kind, the serial number and the date
// ("Ze-DAD SN 4321 2025-03-07", with " (2)"... when that name is taken).
// Logs "Backup written to {folder}" on success.
Backup backup_device(devices::Device& device, const std::string& parent, const BackupOptions& options = {});

}  // namespace procedures
