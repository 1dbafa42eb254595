// flashsvc program: the bootloader panel's runs on the command line, with a
// progress line instead of the panel's progress bar. On a Ri-ZE it programs
// BT (FILE), HT (--ht FILE) or both from a folder holding one file of each,
// every file checked before anything is sent.
#include "device_commands.h"

#include "procedures/firmware_folder.h"
#include "procedures/firmware_run.h"
#include "progress_line.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace flashsvc {

namespace {

// One file to program, checked, with the run that programs it.
struct Job {
    procedures::FirmwareFile file;
    const procedures::ProgramRun* run;
};

// The folder's BT and HT files, as the panel's folder choice finds them;
// both must be there.
std::vector<Job> folder_jobs(const devices::DeviceKind& kind, const std::string& folder) {
    if (!kind.two_processors())
        throw ArgumentError("a firmware folder needs a device kind with two processors, not " + kind.config_device);
    std::vector<Job> jobs(2);
    const procedures::FolderFirmware found = procedures::find_firmware_files(
        folder,
        [&](const procedures::FirmwareSide& side, const std::string& path) {
            Job& job = jobs[&side == &procedures::bt_side() ? 0 : 1];
            job.file.lines = procedures::read_firmware(path);
        },
        true);
    procedures::firmware_folder_verdict(found);
    if (!found.bt || !found.ht)
        jobs.front().file.outcome =
            procedures::Outcome::failure(nullptr, "the folder must hold both firmware files", true);
    jobs[0].run = &procedures::bt_program_run();
    jobs[1].run = &procedures::ht_program_run();
    return jobs;
}

std::vector<Job> file_jobs(const devices::DeviceKind& kind, const ProgramRequest& request) {
    std::vector<Job> jobs;
    // Whether a window programs the kind or not (the Morvane has no panel).
    if (!request.file.empty())
        jobs.push_back(
            {procedures::load_firmware_file(request.file, kind.firmware.name_pattern), &procedures::program_run(kind)});
    if (request.ht) {
        if (!kind.two_processors())
            throw ArgumentError("--ht needs a device kind with two processors, not " + kind.config_device);
        jobs.push_back({procedures::load_firmware_file(*request.ht, procedures::ht_side().pattern),
                        &procedures::ht_program_run()});
    }
    return jobs;
}

procedures::Outcome program(DeviceSession& session, devices::Device& device, const Job& job, bool quick, Streams s) {
    ProgressLine progress(s.err, &s.err == &std::cerr && isatty(STDERR_FILENO));
    procedures::ProgramOptions options;
    options.speed = quick ? "high_speed" : "normal";
    session.log().before_output([&progress] { progress.finish(); });
    options.progress = [&](std::size_t written, std::size_t total) {
        session.log().finish_line();
        progress.update(written, total);
    };
    const procedures::Outcome outcome = procedures::program_firmware(device, job.file.lines, *job.run, options);
    if (outcome) progress.finish();
    else progress.fail();
    session.log().before_output({});
    return outcome;
}

}  // namespace

int run_program(const CliArgs& args, const ProgramRequest& request, Streams s) {
    if (request.file.empty() && !request.ht) throw ArgumentError("program needs FILE, a firmware folder or --ht FILE");
    const bool folder = !request.file.empty() && std::filesystem::is_directory(request.file);
    if (folder && request.ht) throw ArgumentError("--ht goes with a BT file, not with a firmware folder");
    DeviceSession session(args, s, true);
    const devices::DeviceKind& kind = session.device().kind();

    // Every name and whole file is checked before anything is sent.
    const std::vector<Job> jobs = folder ? folder_jobs(kind, request.file) : file_jobs(kind, request);
    for (const Job& job : jobs)
        if (!job.file.outcome) return exit_status(job.file.outcome, s.err);

    const bool quick = request.quick.value_or(kind.firmware.high_speed_default);
    procedures::Outcome outcome;
    // BT first: HT is reached through BT's bootloader. A failed run stops here.
    const bool ran = session.run(session::Use::program, [&](devices::Device& device) {
        for (const Job& job : jobs) {
            outcome = program(session, device, job, quick, s);
            if (!outcome) return;
        }
    });
    if (!ran) return 1;
    return exit_status(outcome, s.err);
}

}  // namespace flashsvc
