// What a device backup holds, worked out from what was read: the settings
// loaders' own files for the device's kind (settings, access rights, one
// file per table the kind keeps), named so that the loaders find them, in
// the editors' layout and signed with the build's key. No bus, no disk.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "configs/file_kinds.h"
#include "configs/json_text.h"
#include "devices/device.h"
#include "procedures/loader_shapes.h"
#include "procedures/table_shapes.h"

namespace procedures {

// The tables of `kind`, in the order its data lists them.
std::vector<const TableShape*> kind_tables(const devices::DeviceKind& kind);

// The settings file: every read-write register, in map order, valued with
// the word read at its address (`words`: address to word).
configs::Json settings_object(const devices::Device& device, const std::map<long, std::uint16_t>& words);

// The access rights file: "<register>_ACCESS" for every read-write
// register, "<command>_ACCESS" for every command, then the kind's table
// rights (`table_rights`), each 1 or 0 from the bitmap. A register or
// command without a bit in the bitmap is 0.
configs::Json access_object(const devices::Device& device, const std::vector<TableRight>& table_rights,
                            const std::vector<std::uint16_t>& bitmap);

// Granted bits of `bitmap` that no member of access_object() carries: a
// restore cannot give them back.
std::vector<int> unnamed_rights(const devices::Device& device, const std::vector<TableRight>& table_rights,
                                const std::vector<std::uint16_t>& bitmap);

// "Ze-DAD SN 4321 2025-03-07": the backup's folder.
std::string backup_folder_name(const std::string& kind, long serial, std::chrono::year_month_day day);
// "Ze-DAD Settings - SN 4321 2025-03-07.json", with the file kind's name
// pattern; without a serial number "Ze-DAD Settings - 2025-03-07.json".
std::string backup_file_name(const std::string& kind, configs::FileKind file, std::optional<long> serial,
                             std::chrono::year_month_day day);

// The file's text: `object` with a CHECKSUM member last, in the editors'
// layout (four blanks of indentation, ASCII only, no final line feed).
std::string signed_text(const configs::Json& object);

}  // namespace procedures
