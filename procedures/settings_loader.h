// A settings loader without its window: the files it holds, and the writes
// that put them into the device. Every write is framed the same way: UNLOCK
// with the factory key (retried within a budget), the steps, then LOCK
// whatever happened, so that a device is never left open.
//
//   procedures::SettingsLoader loader(device, procedures::loader_shape(device.kind()));
//   loader.open_directory("examples/zedad");
//   if (loader.write_all_ready()) loader.write_all({}, false);
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devices/device.h"
#include "procedures/identity.h"
#include "procedures/loader_shapes.h"
#include "procedures/outcome.h"
#include "procedures/settings_files.h"
#include "procedures/write_verify.h"

namespace procedures {

struct WriteOutcome {
    // An input/output error is logged "{button's failure message}{step}:
    // {exc}" (the step: settings, access rights, a table, a command; none for
    // the unlock, whose error names it) and ends the steps; any other error
    // (a table member missing) is left unreported for the caller. A failing
    // LOCK outranks both and is unreported (no LOCK goes out when the port
    // has closed).
    Outcome outcome;
    // Set once the settings were written (later steps may still fail).
    std::optional<WrittenIdentity> identity;
    // Files the write found unusable (a table member missing): their rows turn red.
    std::vector<configs::FileKind> refused;
};

class SettingsLoader {
public:
    // Unlock budget in seconds, spent RETRY_DELAY per failed attempt (200 attempts).
    static constexpr int TIMEOUT = 20;
    static constexpr double RETRY_DELAY = 0.1;

    SettingsLoader(devices::Device& device, const LoaderShape& shape);

    const LoaderShape& shape() const { return shape_; }
    devices::Device& device() const { return device_; }

    // One file chosen for its row. A refused file also drops the object the
    // row held before: what a row holds is always the file it shows.
    FileChoice open_file(configs::FileKind kind, const std::string& path);
    // A folder scan: every row's object is replaced by the scan's (the last
    // file accepted of its kind, none where none was).
    FolderScan open_directory(const std::string& folder);
    // The object held for a row, or null.
    const configs::Json* object(configs::FileKind kind) const;
    // The last folder scan found exactly one valid file of each kind, and
    // every row still holds an accepted file.
    bool write_all_ready() const;

    // One row's "Write": the file, then its save command.
    WriteOutcome write_file(configs::FileKind kind, const IdentityRules& identity = {});
    // The shape's steps; then, when asked, CLR_COUNTERS and SAVE_COUNTERS;
    // then, with verification on, the read-back of what was written (a
    // difference fails the write). A full success ends with one line naming
    // every area written.
    WriteOutcome write_all(const IdentityRules& identity = {}, bool clear_counters = false);
    // Verification after a Write all: on unless turned off.
    void set_verify(bool on) { verify_ = on; }
    bool verifies() const { return verify_; }
    // What the last framed write sent, for the read-back.
    const WrittenImage& written() const { return written_; }

    // The steps, unframed; they throw. The settings forced with the identity
    // rules (SERIAL, DATE_CODE, and MODBUS ADD PRESET = the device's current
    // address); missing members logged and skipped.
    WrittenIdentity write_settings(const IdentityRules& identity);
    void write_access();
    void write_table(configs::FileKind kind);
    // UNLOCK with the driver's key; "Failed to Unlock the device within 20s".
    void unlock();

private:
    // How a failure names the step: "settings", "access rights", a table's
    // name, or the command.
    std::string step_name(const WriteStep& step) const;
    WriteOutcome run_framed(const std::string& write_name, const std::vector<WriteStep>& steps,
                            const IdentityRules& identity, bool clear_counters, bool name_steps);
    const configs::Json& held(configs::FileKind kind) const;
    std::string write_all_summary() const;
    // The read-back of written_; a link failure is logged as the write's.
    Outcome verify_write_all();

    devices::Device& device_;
    const LoaderShape& shape_;
    std::map<configs::FileKind, configs::Json> objects_;
    bool folder_complete_ = false;
    bool verify_ = true;
    WrittenImage written_;
};

}  // namespace procedures
