// Device commands and the diagnostic services as the main window runs
// them: one request each, with their log lines.
#pragma once
#include <optional>
#include <string>

#include "devices/device.h"
#include "procedures/outcome.h"

namespace procedures {

// execute_cmd with `key` as the UNLOCK key. Logs "{name} command:
// Acknoleged", or "{name} command: Failed: {exc}" for an input/output
// error. A name the device lacks is an unreported failure (nothing is sent).
Outcome run_command(devices::Device& device, const std::string& name, std::optional<long> key);

// Names of the diagnostic services ("READ_BASIC_ID", "READ_REGULAR_ID",
// "READ_ID_OBJECT_0", "READ_ID OBJECT_1", "GET_COM_EVENT_COUNT",
// "GET_COM_EVENT_LOG", "REPORT_SERVER_ID", "RESTART_COM", "RETURN_DIAG",
// "FORCE_LISTEN_ONLY", "CLEAR_OVERRUN").
bool is_diagnostic_service(const std::string& name);

struct ServiceResult {
    // Failures (link errors, an unknown name) are not logged here.
    Outcome outcome;
    std::string text;  // the result as a record ({'key': value, ...}), a number or "None"
};
// Runs the service and logs its result at info level.
ServiceResult run_diagnostic_service(devices::Device& device, const std::string& name);

// The fault-injection buttons: one echo request (function 8, data word
// 0x5354) carrying the named fault. The result is not shown: the exchange
// shows through the link's feedback. Failures are not logged here.
Outcome send_with_fault(devices::Device& device, int device_addr, const std::optional<std::string>& fault);

}  // namespace procedures
