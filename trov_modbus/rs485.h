// Who switches the RS-485 driver on while the master sends. Many adapters
// do it themselves; others leave it to the RTS line, switched either by the
// kernel's RS-485 mode or by the program around every frame.
#pragma once
#include "trov_modbus/bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace trov_modbus {

class SerialPort;

enum class Rs485Mode {
    adapter,  // the adapter switches by itself; the program does nothing
    kernel,   // the kernel's RS-485 mode raises RTS while it sends
    rts,      // the program raises RTS, writes, drains the line, lowers RTS
};

// Longest delay around a frame, in microseconds (the kernel's own limit).
constexpr long max_rs485_delay_us = 100000;

struct Rs485Settings {
    Rs485Mode mode = Rs485Mode::adapter;
    long delay_before_us = 0;  // RTS on to the first byte
    long delay_after_us = 0;   // last byte gone to RTS off
};

// "adapter", "kernel", "rts": the names the command line and the settings use.
const std::vector<std::string>& rs485_mode_names();
std::string rs485_mode_name(Rs485Mode mode);
std::optional<Rs485Mode> rs485_mode_from_name(const std::string& name);

// A delay out of 0..max_rs485_delay_us is a core::ValueError naming `what`.
void check_rs485_delay(long microseconds, const std::string& what);

// Puts a port that has just opened in the chosen mode. A port that cannot
// do it raises one SerialPortError naming the choice and what to choose
// instead; the caller closes the port.
void prepare_direction(SerialPort& port, const Rs485Settings& settings);

// Writes a frame the chosen way: in rts mode RTS goes on, the delay before
// passes, the bytes go out and the line drains, the delay after passes and
// RTS goes off, also when the write fails.
void write_directed(SerialPort& port, const Rs485Settings& settings, const Bytes& frame);

}  // namespace trov_modbus
