// A station: one serial port with its own device session (link, driver,
// verdict, write gate), taking devices through a checked recipe one at a
// time; each step runs as a job of the session. Each device run goes: identify
// (the kind check), backup, firmware, settings with the recipe's serial
// number and date-code policies, verification, lock; a step that fails ends
// the device's run, except the lock, which goes whenever the device was
// reached. What happened is returned as a DeviceReport, whose record line
// (device_record.h) says it all.
#pragma once
#include "devices/device.h"
#include "procedures/settings_loader.h"
#include "procedures/write_verify.h"
#include "production/recipe_check.h"
#include "session/device_session.h"
#include "trov_modbus/modbus.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace production {

struct LinkSettings {
    long baud = 19200;
    std::string parity = "even";
    double timeout = 0.1;
    double latency = 0.001;
    int address = 1;
};

// One step of a device run.
struct StepResult {
    std::string step;  // "identify", "backup", "firmware", "settings", "verify", "lock"
    bool ok = false;
    double seconds = 0;
    std::string message;  // why it failed, or what it found ("in its bootloader")
};

struct DeviceReport {
    std::chrono::system_clock::time_point time;  // when the run began
    std::string station;                         // the port
    std::optional<long> serial_before;
    std::optional<long> serial_after;
    std::optional<long> date_code;  // the register word written
    std::optional<std::string> backup_folder;
    std::vector<StepResult> steps;
    bool passed = false;
    std::string reason;  // the first failure's message
};

// What the station tells while it works; every hook may be empty. Called on
// the station's own thread.
struct StationHooks {
    std::function<void(const std::string& step)> step;       // a step begins
    std::function<void(std::size_t, std::size_t)> progress;  // firmware records written, records in the file
    std::function<long()> next_serial;                       // a new serial number (the recipe numbers them)
    std::function<bool()> stop_now;                          // give up at the next occasion (then lock)
    std::function<void()> session_thread;                    // first, on the thread of the station's session
};

class Station {
public:
    // Opens the port (core::IoError when it cannot) and reads the recipe's
    // settings files into this station's loader, which checks them again.
    // Steps that send more than reads pass the session's write gate: a
    // device whose kind cannot be told is never written, whatever the
    // recipe allows at the identify step.
    Station(const CheckedRecipe& recipe, const std::string& port, const LinkSettings& link, StationHooks hooks);
    ~Station();

    const std::string& port() const { return port_; }

    // One device through the recipe.
    DeviceReport run_device();

    // Whether a device answers on the port now (its software id), for a
    // station waiting for one device to be taken off and the next put on.
    bool device_answers();

private:
    // Runs `work` as the step `name`, timed; a failure becomes the report's
    // verdict. False when it failed.
    bool step(DeviceReport& report, const std::string& name, const std::function<std::string()>& work);
    std::string identify(bool after_firmware);
    std::string program_firmware();
    std::string write_settings(DeviceReport& report);
    std::string verify();
    std::string lock();
    procedures::IdentityRules identity_rules() const;
    // Runs `work` as one job of the station's session; a refusal of the
    // write gate fails the step with the gate's line.
    void job(session::Use use, const std::function<void(session::JobContext&)>& work);
    // The verdict as the session holds it now.
    devices::KindVerdict verdict() const;

    const CheckedRecipe& recipe_;
    std::string port_;
    StationHooks hooks_;
    std::unique_ptr<session::DeviceSession> session_;
    std::unique_ptr<procedures::SettingsLoader> loader_;
    // What the settings step sent to the device now on the station.
    procedures::WrittenImage written_;
};

}  // namespace production
