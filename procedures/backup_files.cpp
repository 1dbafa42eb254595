/*
 * Turns words already read into the contents and names of backup files: the settings object, the
 * access object, their signed text, and folder and file names. for_each_right walks registers,
 * then commands, then table rights. Both access_object and unnamed_rights use it, so they agree on
 * which bits a file carries.
 */
#include "procedures/backup_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "core/errors.h"
#include "devices/access_map.h"

namespace procedures {

namespace {

using devices::AccessMap;
using devices::Table;

std::string iso_date(std::chrono::year_month_day day) {
    char text[16];
    // For example, year 2025, month 3, day 7 gives "2025-03-07".
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

// Every member of the access rights file with the bit it stands for (none:
// a right the bitmap has no place for).
template <typename Fn>
void for_each_right(const devices::Device& device, const std::vector<TableRight>& table_rights, Fn&& fn) {
    const AccessMap rights(device);
    for (const devices::Register* reg : device.rw_list) fn(reg->name, rights.register_bit(reg->address));
    for (const devices::Cmd& cmd : device.cmd_list) fn(cmd.name, rights.command_bit(cmd));
    // t.bit points to an AccessMap member function that returns the table's bit, so a table right
    // always has one.
    for (const TableRight& t : table_rights) fn(t.member, std::optional<int>((rights.*t.bit)()));
}

}  // namespace

std::vector<const TableShape*> kind_tables(const devices::DeviceKind& kind) {
    std::vector<const TableShape*> tables;
    for (const devices::Table table : kind.tables) tables.push_back(&table_shape(table));
    return tables;
}

configs::Json settings_object(const devices::Device& device, const std::map<long, std::uint16_t>& words) {
    configs::Json object = configs::Json::object();
    // at() throws if a register's address is missing from words.
    for (const devices::Register* reg : device.rw_list) object[reg->name] = words.at(reg->address);
    return object;
}

configs::Json access_object(const devices::Device& device, const std::vector<TableRight>& table_rights,
                            const std::vector<std::uint16_t>& bitmap) {
    configs::Json object = configs::Json::object();
    for_each_right(device, table_rights, [&](const std::string& name, std::optional<int> bit) {
        // A register or command with no bit is written 0. Otherwise the member is 1 when its bit
        // is granted, else 0.
        object[name + "_ACCESS"] = bit && devices::granted(bitmap, *bit) ? 1 : 0;
    });
    return object;
}

std::vector<int> unnamed_rights(const devices::Device& device, const std::vector<TableRight>& table_rights,
                                const std::vector<std::uint16_t>& bitmap) {
    std::set<int> named;
    for_each_right(device, table_rights, [&](const std::string&, std::optional<int> bit) {
        if (bit) named.insert(*bit);
    });
    std::vector<int> unnamed;
    // Every bit the bitmap holds is checked, 16 per word: 16 words cover bits 0 to 255.
    for (int bit = 0; bit < static_cast<int>(bitmap.size()) * 16; ++bit)
        if (devices::granted(bitmap, bit) && !named.count(bit)) unnamed.push_back(bit);
    return unnamed;
}

std::string backup_folder_name(const std::string& kind, long serial, std::chrono::year_month_day day) {
    return kind + " SN " + std::to_string(serial) + " " + iso_date(day);
}

std::string backup_file_name(const std::string& kind, configs::FileKind file, std::optional<long> serial,
                             std::chrono::year_month_day day) {
    // With serial 4321 this gives "SN 4321 ". Without a serial it is empty, so the date follows
    // the name pattern directly.
    const std::string sn = serial ? "SN " + std::to_string(*serial) + " " : "";
    return kind + " " + std::string(configs::name_pattern(file)) + sn + iso_date(day) + ".json";
}

std::string signed_text(const configs::Json& object) {
    configs::Json rest = object;
    configs::Json file = object;
    // The checksum is computed over the object as given, before the CHECKSUM member is added to
    // the copy that gets written.
    file[configs::checksum_member] = configs::compute_checksum(rest);
    return configs::editor_text(file);
}

}  // namespace procedures
