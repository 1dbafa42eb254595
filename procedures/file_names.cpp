/*
 * Proposes backup file names for a device and, after a save, warns when the chosen name lacks the
 * pattern the settings loaders look for.
 */
#include "procedures/file_names.h"

#include "core/errors.h"
#include "logging/logging.h"
#include "procedures/backup_files.h"
#include "procedures/identity.h"
#include "trov_modbus/modbus.h"

namespace procedures {

std::string suggested_file_name(devices::Device& device, configs::FileKind file) {
    std::optional<long> serial;
    // The serial is asked for only over an open link, so a closed port gives a name without a
    // number and no read is tried.
    if (device.modbus_link && device.modbus_link->is_open()) {
        try {
            serial = static_cast<long>(device.get_serial());
        } catch (const core::IoError&) {
            // Only a name is at stake: it goes without the number.
        }
    }
    return backup_file_name(device.kind().name, file, serial, today());
}

bool warn_unless_loadable(const std::string& path, configs::FileKind file) {
    if (configs::name_matches(path, file)) return true;
    // The file is already saved; this only warns, and the return value tells the caller whether
    // the name matched.
    logging::warning("Saved, but the settings loaders will not recognise " + configs::base_name(path) +
                     ": its name does not contain \"" + std::string(configs::name_pattern(file)) + "\"");
    return false;
}

}  // namespace procedures
