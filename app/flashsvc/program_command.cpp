// flashsvc program: the bootloader panel's run on the command line, with a
// progress line instead of the panel's progress blocks.
#include "device_commands.h"

#include "configs/selection.h"
#include "procedures/firmware_run.h"
#include "progress_line.h"

#include <unistd.h>

#include <iostream>

namespace flashsvc {

namespace {

// The run of the configuration's bootloader panel.
const procedures::ProgramRun& program_run(const configs::Configuration& config) {
    if (configs::has_tool(config, "boot_widget_LED")) return procedures::led_program_run();
    throw ArgumentError("configuration " + config.module + " has no bootloader panel for flashsvc program");
}

}  // namespace

int run_program(const CliArgs& args, const ProgramRequest& request, Streams s) {
    DeviceSession session(args, s, true);
    const procedures::ProgramRun& run = program_run(session.config());
    devices::Device& device = session.device();
    const procedures::FirmwareRules rules = procedures::firmware_rules(device.kind());

    // The name and the whole file are checked before anything is sent.
    const procedures::FirmwareFile file = procedures::load_firmware_file(request.file, rules.name_pattern);
    if (!file.outcome) return exit_status(file.outcome, s.err);

    const bool quick = request.quick.value_or(rules.high_speed_default);
    ProgressLine progress(s.err, &s.err == &std::cerr && isatty(STDERR_FILENO));
    procedures::ProgramOptions options;
    options.speed = quick ? "high_speed" : "normal";
    session.log().before_output([&progress] { progress.finish(); });
    options.progress = [&](std::size_t written, std::size_t total) {
        session.log().finish_line();
        progress.update(written, total);
    };
    const procedures::Outcome outcome = procedures::program_firmware(device, file.lines, run, options);
    progress.finish();
    session.log().before_output({});
    return exit_status(outcome, s.err);
}

}  // namespace flashsvc
