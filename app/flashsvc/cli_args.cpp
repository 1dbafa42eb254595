#include "cli_args.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace flashsvc {

namespace {

double parse_seconds(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !(v >= 0))
        throw ArgumentError(what + " must be a number of seconds, not '" + text + "'");
    return v;
}

std::string one_of(const std::string& text, const std::string& what, const std::vector<std::string>& allowed) {
    for (const auto& a : allowed)
        if (text == a) return text;
    std::string list;
    for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
    throw ArgumentError(what + " must be one of " + list + ", not '" + text + "'");
}

using Setter = std::function<void(CliArgs&, const std::string&)>;

// Options that take a value.
const std::map<std::string, Setter>& valued_options() {
    static const std::map<std::string, Setter> options = {
        {"--port", [](CliArgs& a, const std::string& v) { a.port = v; }},
        {"--baud", [](CliArgs& a, const std::string& v) { a.baud = parse_number(v, "--baud"); }},
        {"--parity", [](CliArgs& a, const std::string& v) { a.parity = one_of(v, "--parity", {"odd", "even"}); }},
        {"--timeout", [](CliArgs& a, const std::string& v) { a.timeout = parse_seconds(v, "--timeout"); }},
        {"--latency", [](CliArgs& a, const std::string& v) { a.latency = parse_seconds(v, "--latency"); }},
        {"--mode", [](CliArgs& a, const std::string& v) { a.mode = one_of(v, "--mode", {"fast", "legacy"}); }},
        {"--hack", [](CliArgs& a, const std::string& v) { a.hack = v; }},
        {"--address", [](CliArgs& a, const std::string& v) { a.address = parse_number(v, "--address"); }},
        {"--repeat",
         [](CliArgs& a, const std::string& v) {
             a.repeat = parse_number(v, "--repeat");
             if (*a.repeat < 1) throw ArgumentError("--repeat must be at least 1");
         }},
    };
    return options;
}

}  // namespace

long parse_number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0) throw ArgumentError(what + " must be a number, not '" + text + "'");
    return v;
}

CliArgs parse_args(const std::vector<std::string>& args) {
    CliArgs out;
    bool operands_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool is_option = !operands_only && arg.size() > 2 && arg.rfind("--", 0) == 0;
        if (!operands_only && arg == "--") {
            operands_only = true;
        } else if (is_option && (arg == "--help")) {
            out.help = true;
        } else if (is_option && arg == "--events") {
            out.events = true;
        } else if (is_option) {
            const auto eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            const auto option = valued_options().find(name);
            if (option == valued_options().end()) throw ArgumentError("unknown option " + name);
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                throw ArgumentError(name + " needs a value");
            }
            option->second(out, value);
        } else if (out.command.empty()) {
            out.command = arg;
        } else {
            out.operands.push_back(arg);
        }
    }
    return out;
}

std::string usage() {
    return R"(usage: flashsvc [options] COMMAND [ARGS...]

Modbus RTU master for scripting, diagnosis and checks.

link options:
  --port NAME        serial port, e.g. /dev/ttyUSB0 (needed by every bus command)
  --baud N           baud rate (19200)
  --parity odd|even  parity (even)
  --timeout S        reply time-out in seconds (0.1)
  --latency S        maximum serial latency, floor of the silent intervals (0.001)
  --mode fast|legacy reception mode (fast)
  --hack NAME        inject a fault: bad_parity, bad_baudrate, serial_overflow,
                     corrupt_crc, add_one_byte, add_two_bytes, miss_one_byte
  --address N        device address, 0 to 247 (1)
  --events           print every feedback record of the link
  --repeat N         run the request N times and print a timing summary
  --help             this text

commands:
  ports                      list serial ports
  read REG [COUNT]           read holding registers (function 3)
  write REG VALUE...         write one register (6) or several (16)
  coil COIL on|off|key:K     write a single coil (5); key:K sends the 16-bit key K
  query VALUE                return query data (8/0)
  diag SUB                   read a diagnostics sub-function (8/SUB)
  restart                    restart communication (8/1)
  diag-register              return the diagnostic register (8/2)
  listen-only                force listen-only mode (8/4)
  clear-overrun              clear the overrun counter (8/20)
  id [IDCODE [OBJECT]]       read device identification (43/14), defaults 1 0
  event-counter              get comm event counter (11)
  event-log                  get comm event log (12)
  server-id                  report server id (17)
  sign FILE...               add the checksum to settings files
  verify FILE...             check the checksum of settings files

Numbers are decimal or 0x-hexadecimal. Results print in record text form
([10, 258], {'Status': 0, 'Event count': 3}, None for no result).
Errors print as "<error class>: <message>" on standard error.
exit status: 0 success, 1 input/output error (link or port), 2 bad arguments.
)";
}

}  // namespace flashsvc
