// A firmware programming run as the bootloader panels frame it: the file
// checked before anything is sent, the driver's programming, the return to
// the application (APP and a 1 s wait), the link put back to its initial
// speed, and the closing lines. The caller locks its windows around it.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

struct FirmwareFile {
    // A refused name is logged as a warning "Loaded filename does not match
    // (shall contains {pattern})"; a file that cannot be read or is not a
    // complete HEX file as an error "Firmware file refused: {exc}".
    Outcome outcome;
    std::vector<std::string> lines;  // each with its line end
};
// Reads and checks the whole file (records, data, end of file).
FirmwareFile load_firmware_file(const std::string& path, const std::string& name_pattern);

// How one Program button runs.
struct ProgramRun {
    std::string start_line = "Start Programming operation";
    std::string exit_line = "Exit bootloader";
    // After an input/output error: RESET, a 1 s wait, and the link put back
    // to its initial speed at once (the second processor's run).
    bool reset_on_failure = false;
    // An error of another kind is logged "Unexpected error during
    // programming: {exc}" instead of being left to the caller.
    bool report_unexpected = false;
    // After APP: "Now running: {text}" of each of these registers.
    std::vector<std::string> running_registers;
    // The driver's programming operation; empty: Device::bt_program.
    std::function<void(devices::Device&, const std::vector<std::string>& lines, const std::string& speed,
                       const devices::ProgressFn& progress)>
        program;
};

// The Ze-DAD panel's run.
const ProgramRun& led_program_run();
// The Ri-ZE panel's runs: the processor on the bus (BT), and the second
// processor (HT), whose failure resets the device.
const ProgramRun& bt_program_run();
const ProgramRun& ht_program_run();
// The run of the processor on the bus of `kind`: the BT run on a kind with
// two processors, the single processor's run otherwise.
const ProgramRun& program_run(const devices::DeviceKind& kind);

struct ProgramOptions {
    std::string speed = "normal";  // or "high_speed"
    devices::ProgressFn progress;  // records written, records in the file
};

// Logs the run's lines ("Progamming operation succeeded", "Programming
// operation failed: {exc}", "Failed to restart application: {exc}") and
// ends with "[Events]" whatever happened, so that the log shows the link's
// events again. Succeeds only when the firmware was written and the
// application started.
Outcome program_firmware(devices::Device& device, const std::vector<std::string>& lines, const ProgramRun& run,
                         const ProgramOptions& options);

// A debug button of a bootloader panel: one driver operation between its
// log lines; no lock is taken.
struct DebugCommand {
    std::string first_line;    // info, before
    std::string command;       // the device command; empty: enter the bootloader
    std::string success_line;  // info
    std::string failure;       // error, followed by the exception's text
};
// "Invoke boot" and "Start App" of the Ze-DAD panel.
const DebugCommand& invoke_boot_command();
const DebugCommand& start_app_command();
// Entering the bootloader (an empty command) ends with "[Events]", whether
// the device entered it or not.
Outcome run_debug_command(devices::Device& device, const DebugCommand& command);

// The Ri-ZE panel's debug buttons, in their order, with their labels.
struct DebugButton {
    std::string label;
    DebugCommand command;
};
const std::vector<DebugButton>& ip_debug_buttons();

// Puts the link back to its initial speed when it is not there (a run that
// failed at high speed would otherwise lose the device once its
// application runs again).
void restore_link_speed(devices::Device& device);

}  // namespace procedures
