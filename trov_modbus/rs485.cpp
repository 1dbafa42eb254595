/*
 * Maps each RS-485 direction mode to its name and to the advice shown when a port refuses it, and
 * drives RTS or the kernel's RS-485 mode around sending. prepare_direction is meant for a port
 * that has just opened, and write_directed for every frame after that. In adapter mode both leave
 * the port alone. In kernel mode only prepare_direction acts, because the kernel then switches RTS
 * itself during each write.
 */
#include "trov_modbus/rs485.h"

#include "core/errors.h"
#include "trov_modbus/errors.h"
#include "trov_modbus/serial_port.h"

#include <algorithm>

namespace trov_modbus {

namespace {

struct ModeRow {
    Rs485Mode mode;
    const char* name;
    const char* refused;  // what the port lacks when it refuses the mode
    const char* cure;
};

// One row per enumerator. row_of dereferences its search result without a check, so every mode
// needs a row here. Adapter's texts are empty because prepare_direction never reaches the error
// path for it.
const ModeRow mode_rows[] = {
    {Rs485Mode::adapter, "adapter", "", ""},
    {Rs485Mode::kernel, "kernel", "it has no kernel RS-485 mode",
     "choose rts when the adapter's driver follows RTS, or adapter when it switches by itself"},
    {Rs485Mode::rts, "rts", "the program cannot switch its RTS line",
     "choose kernel when the port has a kernel RS-485 mode, or adapter when it switches by itself"},
};

const ModeRow& row_of(Rs485Mode mode) {
    return *std::find_if(std::begin(mode_rows), std::end(mode_rows),
                         [mode](const ModeRow& r) { return r.mode == mode; });
}

}  // namespace

const std::vector<std::string>& rs485_mode_names() {
    // Built once, on the first call, in the table's order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const ModeRow& r : mode_rows) out.emplace_back(r.name);
        return out;
    }();
    return names;
}

std::string rs485_mode_name(Rs485Mode mode) { return row_of(mode).name; }

std::optional<Rs485Mode> rs485_mode_from_name(const std::string& name) {
    for (const ModeRow& r : mode_rows)
        if (name == r.name) return r.mode;
    return std::nullopt;
}

void check_rs485_delay(long microseconds, const std::string& what) {
    if (microseconds < 0 || microseconds > max_rs485_delay_us)
        throw core::ValueError(what + " must be 0 to " + std::to_string(max_rs485_delay_us) + " microseconds, not " +
                               std::to_string(microseconds));
}

void prepare_direction(SerialPort& port, const Rs485Settings& settings) {
    if (settings.mode == Rs485Mode::adapter) return;
    try {
        if (settings.mode == Rs485Mode::kernel)
            port.set_kernel_rs485(settings.delay_before_us, settings.delay_after_us);
        else port.set_rts(false);
    } catch (const SerialPortError& e) {
        // The port's own message goes between the refused reason and the cure, so one error
        // carries all three.
        const ModeRow& row = row_of(settings.mode);
        throw SerialPortError("port " + port.name().value_or("") + " refuses RS-485 direction control " + row.name +
                              ": " + row.refused + " (" + e.what() + "); " + row.cure);
    }
}

void write_directed(SerialPort& port, const Rs485Settings& settings, const Bytes& frame) {
    if (settings.mode != Rs485Mode::rts) {
        port.write(frame);
        return;
    }
    port.set_rts(true);
    try {
        // Microseconds to seconds: 500 µs waits 0.0005 s.
        port.wait(static_cast<double>(settings.delay_before_us) * 1e-6);
        port.write(frame);
        // Draining before the after-delay keeps RTS up until the last byte has left the line.
        port.drain();
        port.wait(static_cast<double>(settings.delay_after_us) * 1e-6);
    } catch (...) {
        // The driver must not hold the bus after a failed write.
        try {
            port.set_rts(false);
        } catch (const SerialPortError&) {}
        throw;
    }
    port.set_rts(false);
}

}  // namespace trov_modbus
