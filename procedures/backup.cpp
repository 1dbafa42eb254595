/*
 * Reads a device's read-write registers, its access-rights bitmap and every table its kind keeps,
 * then writes them as signed files into a new folder. backup_device checks the parent folder
 * first. It then does every read before any file is built: the settings in runs of neighbouring
 * addresses, the bitmap in one request, and each table block by block. A read failure therefore
 * leaves nothing on disk. The serial number comes from the settings already read, or from its own
 * request, and it names the folder and each file. Any exception is logged once, and the folder and
 * file list are cleared.
 */
#include "procedures/backup.h"

#include <cerrno>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "configs/json_file.h"
#include "configs/new_folder.h"
#include "core/errors.h"
#include "logging/logging.h"
#include "procedures/backup_files.h"
#include "procedures/identity.h"
#include "procedures/table_transfer.h"

namespace procedures {

namespace {

using configs::FileKind;

// Words one read request may ask for.
constexpr long max_read_words = 125;

// A span of consecutive register addresses fetched by one read request; count never exceeds
// max_read_words.
struct Run {
    long first = 0;
    long count = 0;
};

// The read-write registers' addresses as runs of neighbours: as few
// requests as the map allows, and never a word between two registers.
std::vector<Run> address_runs(const devices::Device& device) {
    std::set<long> addresses;
    for (const devices::Register* reg : device.rw_list) addresses.insert(reg->address);
    std::vector<Run> runs;
    for (const long a : addresses) {
        // The set has already sorted the addresses and dropped duplicates, so registers sharing an
        // address share one word. An address extends the last run only when it follows it directly
        // and the run still has room. For example, addresses 10, 11, 12 and 20 give runs {10,3}
        // and {20,1}, and 130 neighbours split into runs of 125 and 5.
        if (!runs.empty() && runs.back().first + runs.back().count == a && runs.back().count < max_read_words)
            ++runs.back().count;
        else runs.push_back({a, 1});
    }
    return runs;
}

// One read request; its failure says what was being read, and where.
std::vector<std::uint16_t> read_area(devices::Device& device, const std::string& what, long first, long count) {
    try {
        return device.read_registers(first, count);
    } catch (const core::IoError& e) {
        // The rethrown message names the area and its inclusive range, so the backup's failure
        // line says which read failed; first 10 with count 3 reads "registers 10 to 12".
        throw core::IoError("Failed to read the " + what + " (registers " + std::to_string(first) + " to " +
                            std::to_string(first + count - 1) + "): " + e.what());
    }
}

std::map<long, std::uint16_t> read_settings(devices::Device& device) {
    std::map<long, std::uint16_t> words;
    for (const Run& run : address_runs(device)) {
        const std::vector<std::uint16_t> read = read_area(device, "settings", run.first, run.count);
        // at() throws if the reply holds fewer words than asked, and backup_device's catch turns
        // that into a failed backup.
        for (long i = 0; i < run.count; ++i) words[run.first + i] = read.at(static_cast<std::size_t>(i));
    }
    return words;
}

std::vector<std::uint16_t> read_whole_table(devices::Device& device, const TableShape& shape) {
    std::vector<std::uint16_t> values;
    // Each request reads block_size words at offset first from the table's base. Blocks are
    // appended in order, so values[i] holds table word i.
    for (int first = 0; first < shape.size(); first += shape.block_size) {
        const std::vector<std::uint16_t> block =
            read_area(device, shape.name, shape.base(device) + first, shape.block_size);
        values.insert(values.end(), block.begin(), block.end());
    }
    return values;
}

// The serial number for the names: from the settings read when the kind
// keeps it among its settings.
long serial_of(devices::Device& device, const std::map<long, std::uint16_t>& settings) {
    // A kind that keeps SERIAL among its read-write registers takes it from the words already
    // read, which saves a request. Any other kind asks separately, and a failure says it was the
    // serial number.
    for (const devices::Register* reg : device.rw_list)
        if (reg->name == "SERIAL") return settings.at(reg->address);
    try {
        return static_cast<long>(device.get_serial());
    } catch (const core::IoError& e) {
        throw core::IoError(std::string("Failed to read the serial number: ") + e.what());
    }
}

// Refuses a parent the folder could not be made in, before anything is sent.
void check_parent(const std::string& parent) {
    // The parent must exist, be a directory, and be writable and searchable by this process. Each
    // failure throws an OS error with its errno before any request goes out on the bus.
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0) throw configs::os_error(errno, parent);
    if (!S_ISDIR(st.st_mode)) throw configs::os_error(ENOTDIR, parent);
    if (::access(parent.c_str(), W_OK | X_OK) != 0) throw configs::os_error(errno, parent);
}

std::string bits_text(const std::vector<int>& bits) {
    std::string text;
    // Comma-separated, for example bits {3, 17} give "3, 17".
    for (const int b : bits) text += (text.empty() ? "" : ", ") + std::to_string(b);
    return text;
}

}  // namespace

Backup backup_device(devices::Device& device, const std::string& parent, const BackupOptions& options) {
    Backup backup;
    try {
        // The folder check comes before any read, so an unusable parent costs no bus traffic.
        check_parent(parent);
        const std::string& kind = device.kind().name;
        const std::vector<const TableShape*> tables = kind_tables(device.kind());
        const std::vector<TableRight> table_rights = kind_table_rights(device.kind());

        logging::debug("Read settings");
        const std::map<long, std::uint16_t> settings = read_settings(device);
        logging::debug("Read access rights");
        const std::vector<std::uint16_t> bitmap =
            read_area(device, "access rights", device.access_base_addr, device.access_size);
        std::vector<std::vector<std::uint16_t>> table_values;
        for (const TableShape* t : tables) {
            logging::debug("Read " + t->name);
            table_values.push_back(read_whole_table(device, *t));
        }
        const long serial = serial_of(device, settings);

        // With no date in the options, the names carry today's date.
        const std::chrono::year_month_day day = options.day.value_or(today());
        const auto name = [&](FileKind file) { return backup_file_name(kind, file, serial, day); };
        std::vector<configs::FolderFile> files = {
            {name(FileKind::Settings), signed_text(settings_object(device, settings))},
            {name(FileKind::Access), signed_text(access_object(device, table_rights, bitmap))},
        };
        for (std::size_t i = 0; i < tables.size(); ++i)
            files.push_back({name(tables[i]->file_kind), signed_text(table_json(*tables[i], table_values[i]))});

        backup.folder = configs::write_new_folder(parent, backup_folder_name(kind, serial, day), files);
        // File paths are recorded only after write_new_folder returns, so a write failure leaves
        // the list empty.
        for (const configs::FolderFile& f : files) backup.files.push_back(backup.folder + "/" + f.name);

        // This is only a warning, written after the folder exists: granted bits that no file
        // member carries would be lost on restore, but the backup still succeeds.
        if (const std::vector<int> lost = unnamed_rights(device, table_rights, bitmap); !lost.empty())
            logging::warning("Access bits " + bits_text(lost) +
                             " belong to no register, command or table: the backup does not hold them");
        logging::info("Backup written to " + backup.folder);
    } catch (const std::exception& e) {
        logging::error(std::string("Backup failed: ") + e.what());
        backup.outcome = Outcome::failure_from_current(true);
        // Clearing folder and files on any failure keeps the rule that a failed backup names no
        // folder.
        backup.folder.clear();
        backup.files.clear();
    }
    return backup;
}

}  // namespace procedures
