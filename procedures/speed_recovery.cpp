/*
 * Recovers a device that a failed transfer may have left at the programming rate while the link
 * went back to its initial rate. bring_back_to_normal_speed switches the link to PROG_BAUDRATE,
 * sends NORMAL_SPEED there (unlocking if the device refuses it), returns the link to its initial
 * rate and checks that the software id reads there. answers_at_link_rate probes the link's own
 * rate first, and calls it only when the device is silent there but answers at PROG_BAUDRATE.
 */
#include "procedures/speed_recovery.h"

#include "core/errors.h"
#include "devices/device.h"
#include "logging/logging.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/modbus.h"

#include <exception>
#include <string>

namespace procedures {

namespace {

constexpr int normal_speed_tries = 3;

std::string rate_text(long baudrate) { return std::to_string(baudrate) + " baud"; }

// Any IoError while reading the software id register counts as no answer; other exceptions
// propagate to the caller.
bool answers(devices::Device& device) {
    try {
        device.get(device.kind().sw_id_register);
        return true;
    } catch (const core::IoError&) {
        return false;
    }
}

// The device refused the request (rather than not answering it).
bool refused(const std::exception& e) {
    // rethrow_if_nested rethrows the exception that e wraps, if any; an exception that wraps
    // nothing returns normally and gives false.
    try {
        std::rethrow_if_nested(e);
    } catch (const trov_modbus::IllegalRequestError&) {
        return true;
    } catch (...) {}
    return false;
}

// NORMAL_SPEED at the link's present rate. A device whose application runs
// may grant it only once unlocked.
bool send_normal_speed(devices::Device& device, bool& unlocked) {
    // Up to three tries. A refusal triggers an UNLOCK with f_key. A failed UNLOCK is swallowed and
    // leaves unlocked false, so the next try goes out still locked and a later refusal may UNLOCK
    // again.
    for (int attempt = 0; attempt < normal_speed_tries; ++attempt) {
        try {
            device.execute_cmd("NORMAL_SPEED");
            return true;
        } catch (const core::IoError& e) {
            logging::debug(std::string("NORMAL_SPEED at 460800 baud failed: ") + e.what());
            if (!unlocked && refused(e)) {
                try {
                    device.execute_cmd("UNLOCK", device.f_key);
                    unlocked = true;
                } catch (const core::IoError&) {}
            }
        }
    }
    return false;
}

void set_rate(trov_modbus::Modbus& link, long baudrate) {
    // An unchanged rate is not set again, so the port is reconfigured only on a real change.
    if (link.baudrate() == baudrate) return;
    logging::debug("Turn client to " + std::to_string(baudrate) + "bps");
    link.set_baudrate(baudrate);
}

}  // namespace

bool bring_back_to_normal_speed(devices::Device& device) {
    trov_modbus::Modbus& link = *device.modbus_link;
    const long rate = link.init_baudrate();
    // A closed port cannot be recovered: false, with nothing logged.
    if (!link.is_open()) return false;
    logging::info("Bringing the device back from " + rate_text(devices::PROG_BAUDRATE) + " to " + rate_text(rate));
    bool unlocked = false;
    bool acknowledged = false;
    try {
        // The link returns to its initial rate whether or not NORMAL_SPEED was acknowledged; the
        // acknowledgement only changes the final log line.
        set_rate(link, devices::PROG_BAUDRATE);
        acknowledged = send_normal_speed(device, unlocked);
        set_rate(link, rate);
    } catch (const core::IoError& e) {
        // The port refused a rate: it went away.
        logging::error(std::string("Serial port error: ") + e.what());
        return false;
    }
    device.sleep(0.1);
    // Success is judged only by whether the software id reads at the initial rate after a short
    // pause.
    const bool back = answers(device);
    if (back) {
        device.speed_lowered();
        // LOCK undoes only this procedure's own UNLOCK; its failure is ignored because the device
        // already answers.
        if (unlocked) {
            try {
                device.execute_cmd("LOCK");
            } catch (const core::IoError&) {}
        }
        logging::info("The device answers at " + rate_text(rate) + " again" +
                      (acknowledged ? "" : " (NORMAL_SPEED was not acknowledged)"));
        return true;
    }
    logging::error("The device does not answer at " + rate_text(rate) +
                   ": the device may still be at 460800 baud: power-cycle it");
    return false;
}

bool answers_at_link_rate(devices::Device& device) {
    if (answers(device)) return true;
    trov_modbus::Modbus& link = *device.modbus_link;
    const long rate = link.init_baudrate();
    // With the port closed, or the link's rate already equal to PROG_BAUDRATE, there is no other
    // rate to probe.
    if (!link.is_open() || rate == devices::PROG_BAUDRATE) return false;
    bool fast = false;
    try {
        set_rate(link, devices::PROG_BAUDRATE);
        fast = answers(device);
        // The link goes back to its own rate before the result is used, so a device that is silent
        // at both rates leaves the link unchanged.
        set_rate(link, rate);
    } catch (const core::IoError& e) {
        logging::error(std::string("Serial port error: ") + e.what());
        return false;
    }
    if (!fast) return false;
    logging::warning("The device answers at " + rate_text(devices::PROG_BAUDRATE) + ", not at " + rate_text(rate) +
                     ": a transfer left it there");
    return bring_back_to_normal_speed(device);
}

}  // namespace procedures
