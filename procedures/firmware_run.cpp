#include "procedures/firmware_run.h"
#include "procedures/device_check.h"

#include "configs/file_kinds.h"
#include "core/errors.h"
#include "devices/rize_base.h"
#include "logging/logging.h"
#include "procedures/firmware_folder.h"
#include "procedures/speed_recovery.h"

#include <exception>
#include <string>

namespace procedures {

namespace {

constexpr double app_start_wait = 1.0;
constexpr double reset_wait = 1.0;

// The error's text; where it has none, the text of the error it nests, or
// its class.
std::string failure_text(const std::exception& e) {
    if (*e.what() != '\0') return e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        return failure_text(inner);
    } catch (...) {}
    const auto* io = dynamic_cast<const core::IoError*>(&e);
    return io ? io->class_name() : "unknown error";
}

void reset_after_failure(devices::Device& device) {
    logging::debug("Try to reset the device...");
    try {
        device.execute_cmd("RESET");
        device.sleep(reset_wait);
        logging::debug("Reset succedeed");
    } catch (const core::IoError& e) {
        logging::debug(std::string("Device reset failed: ") + e.what());
    }
}

// Starts the application after a run; a failure to do so fails a run that
// had succeeded.
void start_application(devices::Device& device, const ProgramRun& run, Outcome& outcome) {
    try {
        device.execute_cmd("APP");
        device.sleep(app_start_wait);
        for (const std::string& reg : run.running_registers) logging::info("Now running: " + device.get_str(reg));
    } catch (const core::IoError& e) {
        logging::error(std::string("Failed to restart application: ") + e.what());
        if (outcome) outcome = Outcome::failure_from_current(true);
    }
}

}  // namespace

FirmwareFile load_firmware_file(const std::string& path, const std::string& name_pattern) {
    FirmwareFile file;
    if (!name_pattern.empty() && configs::base_name(path).find(name_pattern) == std::string::npos) {
        const std::string message = "Loaded filename does not match (shall contains " + name_pattern + ")";
        logging::warning(message);
        file.outcome = Outcome::failure(nullptr, message, true);
        return file;
    }
    // A corrupt or incomplete file would otherwise be found only after the
    // device's program memory was erased.
    try {
        file.lines = read_firmware(path);
    } catch (const std::exception& e) {
        logging::error(std::string("Firmware file refused: ") + e.what());
        file.outcome = Outcome::failure_from_current(true);
    }
    return file;
}

const ProgramRun& led_program_run() {
    static const ProgramRun run;
    return run;
}

const ProgramRun& bt_program_run() {
    static const ProgramRun run = [] {
        ProgramRun r;
        r.start_line = "Start BT programming operation";
        return r;
    }();
    return run;
}

const ProgramRun& ht_program_run() {
    static const ProgramRun run = [] {
        ProgramRun r;
        r.start_line = "Start HT programming operation";
        r.exit_line = "Exit HT bootloader";
        r.reset_on_failure = true;
        r.report_unexpected = true;
        r.running_registers = {"BT_SW_ID", "HT_SW_ID"};
        r.program = [](devices::Device& device, const std::vector<std::string>& lines, const std::string& speed,
                       const devices::ProgressFn& progress) {
            dynamic_cast<devices::RiZEBase&>(device).ht_program(lines, speed, progress);
        };
        return r;
    }();
    return run;
}

const ProgramRun& program_run(const devices::DeviceKind& kind) {
    return kind.two_processors() ? bt_program_run() : led_program_run();
}

const DebugCommand& invoke_boot_command() {
    static const DebugCommand command{"Invoke bootloader...", "", "Invoke bootloader Done",
                                      "Invoke bootloader failed: "};
    return command;
}

const DebugCommand& start_app_command() {
    static const DebugCommand command{"Start application", "APP", "Application started", "Failed: "};
    return command;
}

const std::vector<DebugButton>& ip_debug_buttons() {
    static const std::vector<DebugButton> buttons = {
        {"BT invoke boot", invoke_boot_command()},
        {"BT start App", {"Start BT side application", "APP", "BT application started", "Failed: "}},
        {"Start HT", {"Start HT side...", "START_HT", "HT side started Done", "Failed: "}},
        {"Stop HT", {"Stop HT side...", "STOP_HT", "HT side stopped", "Failed: "}},
        {"HT start boot", {"Invoke HT bootloader...", "HT_BOOTLOADER", "HT bootloader launched", "Failed: "}},
        {"HT start App", {"Start HT side application", "HT_APP", "HT application started", "Failed: "}},
    };
    return buttons;
}

namespace {

Outcome send_debug_command(devices::Device& device, const DebugCommand& command) {
    try {
        // Entering the bootloader unlocks with the driver's own key.
        if (command.command.empty()) device.invoke_bootloader();
        else device.execute_cmd(command.command);
    } catch (const core::IoError& e) {
        logging::error(command.failure + e.what());
        return Outcome::failure_from_current(true);
    } catch (...) {
        return Outcome::failure_from_current(false);
    }
    logging::info(command.success_line);
    return {};
}

}  // namespace

Outcome run_debug_command(devices::Device& device, const DebugCommand& command) {
    logging::info(command.first_line);
    const Outcome outcome = send_debug_command(device, command);
    // The driver mutes the link's event lines while it enters the
    // bootloader; they show again whatever came of it.
    if (command.command.empty()) logging::info("[Events]");
    return outcome;
}

void restore_link_speed(devices::Device& device) {
    trov_modbus::Modbus* link = device.modbus_link;
    if (!link || link->baudrate() == link->init_baudrate()) return;
    logging::debug("Turn client to " + std::to_string(link->init_baudrate()) + "bps");
    try {
        link->set_baudrate(link->init_baudrate());
    } catch (const core::IoError& e) {
        // The port refused the rate (it went away); it opens at that rate again.
        logging::error(std::string("Serial port error: ") + e.what());
    }
}

Outcome program_firmware(devices::Device& device, const std::vector<std::string>& lines, const ProgramRun& run,
                         const ProgramOptions& options) {
    logging::info(run.start_line);
    // A device an earlier run left at 460800 baud would refuse this one.
    answers_at_link_rate(device);
    Outcome outcome;
    try {
        if (run.program) run.program(device, lines, options.speed, options.progress);
        else device.bt_program(lines, options.speed, options.progress);
        logging::info("Progamming operation succeeded");
    } catch (const core::IoError& e) {
        logging::error("Programming operation failed: " + failure_text(e));
        outcome = Outcome::failure_from_current(true);
        // Acknowledged or not, HIGH_SPEED may have switched the device.
        if (device.speed_raised()) bring_back_to_normal_speed(device);
        if (run.reset_on_failure) {
            reset_after_failure(device);
            restore_link_speed(device);
        }
    } catch (const std::exception& e) {
        if (run.report_unexpected) logging::error(std::string("Unexpected error during programming: ") + e.what());
        outcome = Outcome::failure_from_current(run.report_unexpected);
        if (device.speed_raised()) bring_back_to_normal_speed(device);
    }

    // A port that went away during the run has closed itself: there is no
    // device to start, and one error line says so already.
    if (device.modbus_link && device.modbus_link->is_open()) {
        logging::info(run.exit_line);
        start_application(device, run, outcome);
    }
    restore_link_speed(device);
    // A device found in its bootloader runs its application now: what it is
    // can be told, and the writes that follow (a device loader's) depend on it.
    if (outcome && device.kind_check.verdict == devices::KindVerdict::bootloader)
        device.kind_check = check_device(device);
    // The driver mutes the link's event lines while it enters the bootloader.
    logging::info("[Events]");
    return outcome;
}

}  // namespace procedures
