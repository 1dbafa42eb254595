/*
 * Takes one device at a time through a checked recipe on one port, each step run by step(), which
 * times it, catches what it throws and records it in the DeviceReport. Every exchange with the
 * device goes through job(), which posts work to the station's DeviceSession and waits for it,
 * turning a thrown error or a refused or dropped job into an exception that step() records. The
 * constructor opens the port and loads the settings before any device is run. run_device chains
 * identify, backup, firmware, a second identify, settings, verify and lock, stopping at the first
 * failure but still locking a device reached in its application. The written_ image filled by the
 * settings step is what verify compares against, so verify only makes sense after write_settings
 * on the same device.
 */
#include "production/station.h"

#include "configs/device_factory.h"
#include "logging/logging.h"
#include "procedures/backup.h"
#include "procedures/device_check.h"
#include "procedures/identity.h"

#include <stdexcept>

namespace production {

namespace {

using clock = std::chrono::steady_clock;
using devices::KindVerdict;

// A step that failed, with the message its record keeps.
class StepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message of a step given up because stop_now answered true; the lock step never takes it, so
// a stopped run still locks the device.
const std::string stopped = "stopped by the operator";

// Turns a failed procedure outcome into a StepFailed carrying the outcome's message, so that
// step() records it as the step's failure.
void require(const procedures::Outcome& outcome) {
    if (!outcome) throw StepFailed(outcome.message());
}

}  // namespace

Station::Station(const CheckedRecipe& recipe, const std::string& port, const LinkSettings& link, StationHooks hooks)
    : recipe_(recipe), port_(port), hooks_(std::move(hooks)) {
    // The link is made without a port; the first job below opens it, so the opening runs on the
    // session's own thread like every later use of the link.
    auto bus = std::make_unique<trov_modbus::Modbus>(std::nullopt, link.baud, link.timeout, link.parity, link.latency);
    // The driver gets the link's raw pointer before both are handed over to the session, which
    // then owns them.
    std::unique_ptr<devices::Device> device = configs::create_device(*recipe.config, bus.get());
    device->modbus_addr(link.address);
    session_ = std::make_unique<session::DeviceSession>(
        std::move(bus), std::move(device), session::SessionOptions{.thread_started = hooks_.session_thread});
    // Opening is a read job and needs no gate; a port that cannot be opened rethrows out of job()
    // and so out of the constructor.
    job(session::Use::read, [&](session::JobContext& ctx) { ctx.open_port(port, {}); });
    // Without settings no loader is made, and run_device skips the settings and verify steps
    // because loader_ stays null.
    if (recipe.recipe.settings.empty()) return;
    loader_ = std::make_unique<procedures::SettingsLoader>(session_->map(), procedures::loader_shape(*recipe.kind));
    // The read-back is a step of its own, timed and recorded as such.
    loader_->set_verify(false);
    // For a settings folder the recipe's first settings entry is the folder itself; the loader
    // must still find one valid file of each kind there.
    if (recipe.recipe.settings_folder) {
        loader_->open_directory(recipe.recipe.settings.front().string());
        if (!loader_->write_all_ready())
            throw core::ValueError("the settings folder " + recipe.recipe.settings.front().string() +
                                   " no longer holds one valid file of each kind");
        return;
    }
    // Otherwise each file of the checked recipe is opened again under its kind; one that no longer
    // opens fails construction before any device is run.
    for (const SettingsFile& f : recipe.settings)
        if (!loader_->open_file(f.kind, f.path.string()).outcome)
            throw core::ValueError("the settings file " + f.path.string() + " is no longer valid");
}

Station::~Station() = default;

void Station::job(session::Use use, const std::function<void(session::JobContext&)>& work) {
    // A thrown error from the work is rethrown as it is; a job refused by the gate or dropped
    // becomes StepFailed with the session's reason, so step() records either one as a failure.
    const session::JobEnd end = session_->run({.name = port_, .use = use, .work = work});
    if (end.error) std::rethrow_exception(end.error);
    if (end.status != session::JobStatus::done) throw StepFailed(end.why);
}

KindVerdict Station::verdict() const { return session_->state().verdict.verdict; }

bool Station::step(DeviceReport& report, const std::string& name, const std::function<std::string()>& work) {
    if (hooks_.step) hooks_.step(name);
    StepResult result{name, false, 0, {}};
    const auto start = clock::now();
    try {
        // The stop hook is asked before the work starts, and the lock step ignores it so that a
        // run stopped by the operator still locks the device.
        if (hooks_.stop_now && hooks_.stop_now() && name != "lock") throw StepFailed(stopped);
        result.message = work();
        result.ok = true;
    } catch (const std::exception& e) {
        result.message = e.what();
    }
    // The duration is taken for failed steps too, so a step that timed out shows how long it
    // waited.
    result.seconds = std::chrono::duration<double>(clock::now() - start).count();
    // Only the first failure becomes the report's reason; a later one, such as a failing lock
    // after a failed settings step, keeps its message only in its own StepResult.
    if (!result.ok && report.reason.empty()) report.reason = name + ": " + result.message;
    report.steps.push_back(result);
    return result.ok;
}

std::string Station::identify(bool after_firmware) {
    devices::KindCheck check;
    job(session::Use::read, [&](session::JobContext& ctx) { check = ctx.reach_device(); });
    // Returns an empty message when the kind matches, or a note for the record when the run may go
    // on; every other verdict throws and ends the run.
    switch (check.verdict) {
        case KindVerdict::matches: return {};
        case KindVerdict::bootloader:
            // Before firmware a bootloader means the firmware step will fix it; after firmware the
            // same verdict means the programming did not take.
            if (after_firmware)
                throw StepFailed("the device is still in its bootloader after its firmware was programmed");
            if (recipe_.firmware.empty())
                throw StepFailed("the device is in its bootloader and the recipe has no firmware");
            return "in its bootloader: its firmware is programmed, then it is checked again";
        case KindVerdict::cannot_tell:
            // The recipe may let the run go on, yet the session's gate still decides before
            // anything is written.
            if (!recipe_.recipe.allow_cannot_tell) throw StepFailed("cannot tell the device's kind: " + check.reason);
            return "cannot tell the device's kind (" + check.reason +
                   "): going on as the recipe allows; it is checked again before anything is written";
        default: throw StepFailed(procedures::verdict_text(check, session_->device()));
    }
}

std::string Station::program_firmware() {
    procedures::ProgramOptions options;
    options.speed = recipe_.kind->firmware.high_speed_default ? "high_speed" : "normal";
    // Throwing from the progress callback is how a stop request ends the transfer part-way through
    // an image.
    options.progress = [this](std::size_t written, std::size_t total) {
        // Leaving the transfer brings the device back to the link's speed.
        if (hooks_.stop_now && hooks_.stop_now()) throw core::IoError(stopped);
        if (hooks_.progress) hooks_.progress(written, total);
    };
    std::string programmed;
    job(session::Use::program, [&](session::JobContext& ctx) {
        // Images go in the recipe's order; the first failing one ends the job through require, and
        // the images after it are not sent.
        for (const FirmwareImage& image : recipe_.firmware) {
            require(procedures::program_firmware(ctx.device(), image.lines, *image.run, options));
            programmed += (programmed.empty() ? "" : ", ") + image.side + " " + image.path.filename().string();
        }
    });
    return programmed + " at " + (options.speed == "normal" ? "the link's speed" : "460800 baud");
}

procedures::IdentityRules Station::identity_rules() const {
    procedures::IdentityRules rules;
    // Serial numbers are handed out only when the recipe numbers them; otherwise rules.serial
    // stays empty.
    if (recipe_.recipe.serial.from) rules.serial = hooks_.next_serial;
    if (recipe_.recipe.date_code == DateCodePolicy::today)
        rules.date_code = [] { return procedures::today_date_code(); };
    return rules;
}

std::string Station::write_settings(DeviceReport& report) {
    const procedures::IdentityRules rules = identity_rules();
    // Cleared for each device, so verify compares only against what was sent to the device now on
    // the station.
    written_ = {};
    // What each file sent is kept before require checks its outcome, so a file that failed
    // part-way still leaves its sent part and identity in the record.
    auto take = [&](const procedures::WriteOutcome& w) {
        const procedures::WrittenImage& sent = loader_->written();
        written_.settings.insert(written_.settings.end(), sent.settings.begin(), sent.settings.end());
        if (sent.access) written_.access = sent.access;
        written_.tables.insert(written_.tables.end(), sent.tables.begin(), sent.tables.end());
        if (w.identity) {
            report.serial_after = w.identity->serial;
            report.date_code = w.identity->date_code.word();
        }
        require(w.outcome);
    };
    job(session::Use::write, [&](session::JobContext&) {
        if (recipe_.recipe.settings_folder) {
            take(loader_->write_all(rules));
        } else {
            for (const SettingsFile& f : recipe_.settings) take(loader_->write_file(f.kind, rules));
        }
    });
    // -1 stands in the message when no serial number or date code was written.
    return "serial number " + std::to_string(report.serial_after.value_or(-1)) + ", date code " +
           std::to_string(report.date_code.value_or(-1));
}

std::string Station::verify() {
    job(session::Use::read,
        [&](session::JobContext& ctx) { require(procedures::verify_written(ctx.device(), written_)); });
    return {};
}

std::string Station::lock() {
    // LOCK passes the session's write gate like any write, so a device the gate refuses is
    // reported as a failed lock.
    job(session::Use::write, [](session::JobContext& ctx) { ctx.device().execute_cmd("LOCK"); });
    return {};
}

DeviceReport Station::run_device() {
    DeviceReport report;
    report.time = std::chrono::system_clock::now();
    report.station = port_;
    // Another device than the last one: its verdict is made afresh.
    job(session::Use::read, [&](session::JobContext& ctx) {
        // Only a port found closed, for example after it was lost, is reopened; opening also
        // clears the session's verdict of the previous device.
        if (!ctx.link().is_open()) ctx.open_port(port_, {});
    });

    if (!step(report, "identify", [&] { return identify(false); })) return report;
    // The verdict is read back from the session, which identify's job just renewed.
    bool in_bootloader = verdict() == KindVerdict::bootloader;
    auto read_serial = [&] {
        job(session::Use::read,
            [&](session::JobContext& ctx) { report.serial_before = procedures::existing_serial(ctx.device()); });
    };
    // A device in its bootloader has no serial number to read yet; it is read after its firmware
    // at the step below.
    if (!in_bootloader) read_serial();

    auto backup = [&] {
        return step(report, "backup", [&] {
            procedures::Backup b;
            job(session::Use::checked_read, [&](session::JobContext& ctx) {
                b = procedures::backup_device(ctx.device(), recipe_.recipe.backup->string());
            });
            require(b.outcome);
            report.backup_folder = b.folder;
            return b.folder;
        });
    };
    // A device in its bootloader has no settings to read: it is backed up
    // once its application runs.
    bool ok = !recipe_.recipe.backup || in_bootloader || backup();
    // Programming is always followed by a second identify, which must find the application running
    // before anything else is done.
    if (ok && !recipe_.firmware.empty()) {
        ok = step(report, "firmware", [&] { return program_firmware(); }) &&
             step(report, "identify", [&] { return identify(true); });
        if (ok && in_bootloader) read_serial();
        if (ok && in_bootloader && recipe_.recipe.backup) ok = backup();
    }
    if (ok && loader_) ok = step(report, "settings", [&] { return write_settings(report); });
    if (ok && loader_ && recipe_.recipe.verify) ok = step(report, "verify", [&] { return verify(); });
    // Read again because the firmware step may have taken the device out of its bootloader.
    in_bootloader = verdict() == KindVerdict::bootloader;
    // Whatever happened, a device that was reached in its application is
    // left locked; nothing was unlocked in a bootloader.
    if (!in_bootloader && session_->state().open) ok = step(report, "lock", [&] { return lock(); }) && ok;
    // A device that was written no serial keeps the one read before: serial_before 1234 and no
    // serial written gives serial_after 1234.
    if (!report.serial_after) report.serial_after = report.serial_before;
    // The lock's result is joined with && ok, so a failed lock fails a device whose other steps
    // passed.
    report.passed = ok && report.reason.empty();
    if (report.passed) logging::info("Device passed");
    else logging::error("Device failed: " + report.reason);
    return report;
}

bool Station::device_answers() {
    bool answers = false;
    // run() is used directly rather than job(), so nothing here throws: an IoError is caught
    // inside, and any other error stays unread in the returned JobEnd; both leave answers false.
    session_->run({.name = port_, .work = [&](session::JobContext& ctx) {
                       try {
                           if (!ctx.link().is_open()) ctx.open_port(port_, {});
                           ctx.device().get_str(recipe_.kind->sw_id_register);
                           answers = true;
                       } catch (const core::IoError&) {}
                   }});
    return answers;
}

}  // namespace production
