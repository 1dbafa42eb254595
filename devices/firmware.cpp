// Firmware loading through the device's bootloader: one HEX record per
// write-multiple-registers request to the record register.
#include <cmath>

#include "core/errors.h"
#include "devices/device.h"
#include "devices/hex_file.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"

namespace devices {

namespace {

constexpr double attempt_delay = 0.1;
constexpr double settle_delay = 0.1;
constexpr double back_to_initial_delay = 2.0;
constexpr int tries_per_record = 5;
constexpr int progress_every = 20;
constexpr long echo_value = 83;

// timeout // step as binary floating point floors it: 3 // 0.1 is 29.
int attempts_for(double timeout, double step) {
    double mod = std::fmod(timeout, step);
    double div = (timeout - mod) / step;
    if (mod != 0 && ((step < 0) != (mod < 0))) div -= 1;
    double floored = std::floor(div);
    if (div - floored > 0.5) floored += 1;
    return floored > 0 ? static_cast<int>(floored) : 0;
}

// The line without record mark and surrounding blanks, as it is logged.
std::string record_text(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r\n");
    const size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first + 1, last - first);
}

// Puts the saved feedback handler back however the probe ends.
class FeedbackMuted {
public:
    explicit FeedbackMuted(trov_modbus::Modbus& link) : link_(link), saved_(link.feedback()) {
        link_.register_feedback_handler([](const trov_modbus::Feedback&) {});
    }
    ~FeedbackMuted() { link_.register_feedback_handler(saved_); }
    FeedbackMuted(const FeedbackMuted&) = delete;
    FeedbackMuted& operator=(const FeedbackMuted&) = delete;

private:
    trov_modbus::Modbus& link_;
    trov_modbus::FeedbackHandler saved_;
};

}  // namespace

std::vector<std::uint8_t> Device::hex_line_to_byte_list(std::string_view line) {
    return devices::hex_line_to_byte_list(line);
}

void Device::check_speed(const std::string& speed) {
    if (speed != "normal" && speed != "high_speed") throw core::ValueError("");
}

void Device::invoke_bootloader(std::optional<long> key, double timeout) {
    try {
        execute_cmd("UNLOCK", key ? key : f_key);
    } catch (const core::IoError&) {
        logging::info("Unlock command failed");
    }
    const int attempts = attempts_for(timeout, attempt_delay);
    logging::info("[!Events]");
    logging::info("Wait for RiZE bootloader [new][!n]");
    bool entered = false;
    for (int i = 0; i < attempts && !entered; ++i) {
        logging::info("▉[!n]");
        try {
            execute_cmd("BOOTLOADER");
            entered = true;
        } catch (const core::IoError&) {
            sleep(attempt_delay);
        }
    }
    if (!entered) {
        logging::info(" Failed[!n]");
        logging::info("[Events]");
        throw trov_modbus::ModbusError("Failed to access device bootloader");
    }
    logging::info(" Done[!n]");
    sleep(settle_delay);
    const std::string sw_rev = get_str(kind_.sw_id_register);
    if (sw_rev.find("Boot") == std::string::npos) {
        logging::error(kind_.firmware.running_text + sw_rev);
        throw trov_modbus::ModbusError(kind_.firmware.not_in_bootloader_text);
    }
    logging::info(kind_.firmware.running_text + sw_rev);
}

void Device::bt_program(const std::vector<std::string>& hex_lines, const std::string& speed,
                        const ProgressFn& progress) {
    check_speed(speed);
    // A bad record found after the erase, or a file without data or cut
    // short, would leave the device with half a program or none.
    validate_firmware(hex_lines);
    logging::info("Invoke bootloader");
    invoke_bootloader();
    sleep(settle_delay);
    erase_and_transfer(hex_lines, speed, "ERASE_NVPM", BT_HEX_LINE_ADDR, progress);
}

void Device::erase_and_transfer(const std::vector<std::string>& hex_lines, const std::string& speed,
                                const std::string& erase_cmd, long reg_addr, const ProgressFn& progress) {
    logging::info("Erase NVPM");
    execute_cmd(erase_cmd);
    if (speed == "high_speed") turn_to_high_speed();
    logging::info("Transfert hex file lines and write it to NVPM");
    write_lines(hex_lines, reg_addr, progress);
    if (speed == "high_speed") back_to_initial_speed();
}

void Device::write_lines(const std::vector<std::string>& lines, long reg_addr, const ProgressFn& progress) {
    validate_hex_lines(lines);
    logging::info("Processing [new][!n]");
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // Blank lines carry no record; a write of no registers is not a request.
        if (!is_blank_line(lines[l])) {
            const std::vector<std::uint8_t> bytes = hex_line_to_byte_list(lines[l]);
            logging::debug(record_text(lines[l]));
            write_record(bytes_to_words(bytes), reg_addr, l);
        }
        if (l % progress_every == 0) logging::info("▉[!n]");
        if (progress) progress(l + 1, lines.size());
    }
    logging::info(" Done[!n]");
}

// Every record write is acknowledged by the same echo, so an answer that
// comes after its try has given up would be taken for the next try's, and
// from then on every answer for the request after it: a record the device
// never took would pass as written. After a try that got no answer, or a
// garbled or foreign one, the line is let fall silent and brought back in
// step before the record goes out again. An exception reply is a whole
// answer to the try: the line is in step already.
void Device::write_record(const std::vector<std::uint16_t>& words, long reg_addr, std::size_t line_number) {
    bool in_step = true;
    for (int t = 1;; ++t) {
        try {
            if (!in_step) bring_line_in_step();
            link().write_registers(modbus_addr(), reg_addr, words);
            return;
        } catch (const trov_modbus::ModbusError& exc) {
            in_step = dynamic_cast<const trov_modbus::SlaveExceptionError*>(&exc) != nullptr;
            if (!in_step) link().answer_may_follow(modbus_addr());
            logging::logger().log(kind_.firmware.retry_log_level, "Modbus error " + std::string(exc.what()) +
                                                                      " on line " + std::to_string(line_number) +
                                                                      " try " + std::to_string(t));
            // Where the description of the kind gives no text, the failure
            // still says where it stopped.
            if (t == tries_per_record)
                throw trov_modbus::ModbusError(kind_.firmware.final_error_has_text
                                                   ? std::string(exc.what())
                                                   : "Record " + std::to_string(line_number) + " not written after " +
                                                         std::to_string(tries_per_record) + " tries: " + exc.what());
        }
    }
}

void Device::bring_line_in_step() {
    // Never the speed check's value, so that no answer of it can pass.
    if (++last_step_probe_ == echo_value) ++last_step_probe_;
    const std::uint16_t probe = last_step_probe_;
    if (link().query_data(modbus_addr(), probe) != probe)
        throw trov_modbus::ModbusError("Query data return unexpected value");
}

void Device::turn_to_high_speed() {
    logging::info("Turn flash device to high speed with aggressive Modbus timings");
    speed_raised_ = true;
    execute_cmd("HIGH_SPEED");
    logging::debug("Turn client to " + std::to_string(PROG_BAUDRATE) + "bps");
    link().set_baudrate(PROG_BAUDRATE);
    logging::debug("Check communication using query_data diagnostic function");
    if (link().query_data(modbus_addr(), echo_value) != echo_value)
        throw trov_modbus::ModbusError("Query data return unexpected value");
}

void Device::back_to_initial_speed() {
    logging::info("Turn device back to initial baudrate");
    execute_cmd("NORMAL_SPEED");
    logging::debug("Turn client to " + std::to_string(link().init_baudrate()) + "bps");
    link().set_baudrate(link().init_baudrate());
    sleep(back_to_initial_delay);
    logging::debug("Check communication using query_data diagnostic function");
    {
        // The first exchange after the switch may fail; it is neither shown nor counted.
        FeedbackMuted muted(link());
        try {
            link().query_data(modbus_addr(), echo_value);
        } catch (const std::exception&) {
            logging::debug("The dummy query_data operation failed ");
        }
    }
    if (link().query_data(modbus_addr(), echo_value) != echo_value)
        throw trov_modbus::ModbusError("Query data return unexpected value");
    speed_raised_ = false;
}

}  // namespace devices
