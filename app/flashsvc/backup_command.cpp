// flashsvc backup: the device's settings, access rights and tables into a
// new folder of signed files inside DIR, as the loader window's "Backup..."
// does. The folder made is printed on standard output, so that a script can
// take it; the exit status is 0 only when every file was written.
#include "device_commands.h"

#include "procedures/backup.h"

namespace flashsvc {

int run_backup(const CliArgs& args, const BackupRequest& request, Streams s) {
    DeviceSession session(args, s, true);
    // Filed as this kind's: a device of another kind gives no backup.
    procedures::Backup backup;
    if (!session.run(session::Use::checked_read,
                     [&](devices::Device& device) { backup = procedures::backup_device(device, request.parent); }))
        return 1;
    if (backup.outcome) s.out << backup.folder << std::endl;
    return exit_status(backup.outcome, s.err);
}

}  // namespace flashsvc
