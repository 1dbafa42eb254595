/*
 * Runs named device commands, a fixed table of Modbus diagnostic services, and an echo request
 * that carries an injected fault. Each call sends one request, and every failure comes back as an
 * Outcome built by Outcome::failure_from_current. Only run_command logs its own failures, and only
 * I/O errors. The services map service names to callables that render their result as record text.
 */
#include "procedures/commands.h"

#include <functional>
#include <map>
#include <variant>

#include "core/errors.h"
#include "logging/logging.h"
#include "trov_modbus/records.h"

namespace procedures {

namespace {

constexpr long echo_test_word = 0x5354;

using Service = std::function<std::string(devices::Device&)>;

template <typename T>
std::string text_of(const T& result) {
    return trov_modbus::to_record_text(result);
}

Service read_id(int idcode, int object) {
    // The identification code and object are captured by value, so each table entry keeps its own
    // pair.
    return [idcode, object](devices::Device& d) { return text_of(d.read_device_id(idcode, object)); };
}

template <void (devices::Device::*Op)()>
std::string without_result(devices::Device& d) {
    (d.*Op)();
    // Services with no reply data render an empty value, which gives the "None" text.
    return text_of(std::monostate{});
}

const std::map<std::string, Service>& services() {
    // Built once on first use and shared after that. Lookups match these keys exactly, including
    // the space in "READ_ID OBJECT_1".
    static const std::map<std::string, Service> table = {
        {"READ_BASIC_ID", read_id(1, 0)},
        {"READ_REGULAR_ID", read_id(2, 0)},
        {"READ_ID_OBJECT_0", read_id(4, 0)},
        {"READ_ID OBJECT_1", read_id(4, 1)},
        {"GET_COM_EVENT_COUNT", [](devices::Device& d) { return text_of(d.get_comm_event_counter()); }},
        {"GET_COM_EVENT_LOG", [](devices::Device& d) { return text_of(d.get_comm_event_log()); }},
        {"REPORT_SERVER_ID", [](devices::Device& d) { return text_of(d.report_server_id()); }},
        {"RESTART_COM", without_result<&devices::Device::restart_communication>},
        {"RETURN_DIAG", [](devices::Device& d) { return text_of(long{d.return_diag_register()}); }},
        {"FORCE_LISTEN_ONLY", without_result<&devices::Device::force_listen_only>},
        {"CLEAR_OVERRUN", without_result<&devices::Device::clear_overrun>},
    };
    return table;
}

}  // namespace

Outcome run_command(devices::Device& device, const std::string& name, std::optional<long> key) {
    try {
        device.execute_cmd(name, key);
    } catch (const core::IoError& exc) {
        logging::error(name + " command: Failed: " + exc.what());
        // Only I/O errors are logged here. Any other exception, such as an unknown command name,
        // is passed to the caller with false and no log line.
        return Outcome::failure_from_current(true);
    } catch (...) {
        return Outcome::failure_from_current(false);
    }
    logging::info(name + " command: Acknoleged");
    return {};
}

bool is_diagnostic_service(const std::string& name) { return services().count(name) > 0; }

ServiceResult run_diagnostic_service(devices::Device& device, const std::string& name) {
    ServiceResult result;
    const auto service = services().find(name);
    try {
        // An unknown name is thrown inside the try, so it becomes a failure outcome in the same
        // way as a link error.
        if (service == services().end()) throw core::KeyError("No diagnostic service " + name);
        result.text = service->second(device);
    } catch (...) {
        result.outcome = Outcome::failure_from_current(false);
        return result;
    }
    logging::info(result.text);
    return result;
}

Outcome send_with_fault(devices::Device& device, int device_addr, const std::optional<std::string>& fault) {
    trov_modbus::RequestOptions opts;
    opts.hack = fault;
    try {
        // A driver without a link is reported as an I/O error rather than reached through a null
        // pointer.
        if (!device.modbus_link) throw core::IoError("No Modbus link given to the device driver");
        device.modbus_link->query_data(device_addr, echo_test_word, opts);
    } catch (...) {
        return Outcome::failure_from_current(false);
    }
    return {};
}

}  // namespace procedures
