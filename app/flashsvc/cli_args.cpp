/*
 * Registers the options every flashsvc command shares on a CLI11 app and supplies the parsers they
 * use. Each option is added through a callback that receives the raw text, parses it with
 * parse_number, parse_seconds or one_of and stores the result in a CliArgs field, so a bad value
 * throws ArgumentError while CLI11 is still parsing. Help groups are set by changing the app's
 * option defaults before each batch of options. The CliArgs is captured by reference, so it must
 * outlive the parse.
 */
#include "cli_args.h"

#include "configs/configurations.h"
#include "logging/logging.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <functional>

namespace flashsvc {

namespace {

// An option taking one value, handed to `set` as text: flashsvc's own
// parsers then give the messages users know.
void valued(CLI::App& app, const std::string& name, const std::string& value_name, const std::string& help,
            std::function<void(const std::string&)> set) {
    // Taking the value as std::string keeps CLI11 from converting it, so `set` sees the text
    // exactly as typed and reports its own errors.
    app.add_option_function<std::string>(name, std::move(set), help)->type_name(value_name);
}

// Every name but the first is preceded by ", ", except the last, which uses `last_separator`. For
// example, {"a","b","c"} with " or " gives "a, b or c"; one name gives just that name, and none
// gives "".
std::string joined(const std::vector<std::string>& names, const std::string& last_separator) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last_separator : ", ") + names[i];
    return text;
}

// --config NAME: a compiled-in configuration this build offers. A build
// delivered to customers names its choice in the help and refuses a factory
// configuration as such, not as an unknown name.
void add_config_option(CLI::App& app, CliArgs& a, const configs::BuildFacts& build) {
    // The offered list is computed once and captured by value, so the check made during parsing
    // uses the same choices the help text lists.
    std::vector<std::string> offered;
    for (const configs::Configuration* c : configs::all_configurations())
        if (build.offers(*c)) offered.push_back(c->module);
    const std::string help =
        build.delivered_to_customers()
            ? "customer configuration that gives the device kind (the build's own): " + joined(offered, " or ")
            : "compiled-in configuration that gives the device kind (the build's own)";
    valued(app, "--config", "NAME", help, [&a, build, offered](const std::string& v) {
        // A known name that this build does not offer gets its own message here; otherwise one_of
        // would reject it as an unknown value.
        for (const configs::Configuration* c : configs::all_configurations())
            if (c->module == v && !build.offers(*c))
                throw ArgumentError("--config " + v + " is a factory configuration, not part of a customer build");
        a.config = one_of(v, "--config", offered);
    });
}

// A delay in microseconds within what a direction control takes.
long parse_delay(const std::string& text, const std::string& what) {
    const long v = parse_number(text, what);
    // Negative values and values above the library's maximum delay are refused, and the message
    // states the allowed range.
    if (v < 0 || v > trov_modbus::max_rs485_delay_us)
        throw ArgumentError(what + " must be 0 to " + std::to_string(trov_modbus::max_rs485_delay_us) +
                            " microseconds, not '" + text + "'");
    return v;
}

void add_rs485_options(CLI::App& app, CliArgs& a) {
    valued(app, "--rs485", "adapter|kernel|rts",
           "who switches the RS-485 driver on while sending: the adapter itself, the kernel's RS-485 mode, or the "
           "program through RTS (adapter)",
           [&a](const std::string& v) {
               // one_of checks the name against rs485_mode_names() first, so the lookup is only
               // reached with a name from that list.
               a.rs485.mode = *trov_modbus::rs485_mode_from_name(one_of(v, "--rs485", trov_modbus::rs485_mode_names()));
           });
    valued(app, "--rs485-delay-before", "US", "kernel and rts: microseconds from RTS on to the first byte (0)",
           [&a](const std::string& v) { a.rs485.delay_before_us = parse_delay(v, "--rs485-delay-before"); });
    valued(app, "--rs485-delay-after", "US", "kernel and rts: microseconds from the last byte to RTS off (0)",
           [&a](const std::string& v) { a.rs485.delay_after_us = parse_delay(v, "--rs485-delay-after"); });
}

}  // namespace

// Base 0 lets strtol read decimal, 0x-hexadecimal and leading-zero octal ("010" gives 8). Empty
// text, trailing characters such as "12a", and out-of-range values (errno set) are refused.
long parse_number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0) throw ArgumentError(what + " must be a number, not '" + text + "'");
    return v;
}

// The !(v >= 0) test refuses negative numbers and also NaN, because every comparison with NaN is
// false.
double parse_seconds(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !(v >= 0))
        throw ArgumentError(what + " must be a number of seconds, not '" + text + "'");
    return v;
}

// The match is exact and case-sensitive, and the error message lists every allowed value.
std::string one_of(const std::string& text, const std::string& what, const std::vector<std::string>& allowed) {
    for (const auto& a : allowed)
        if (text == a) return text;
    throw ArgumentError(what + " must be one of " + joined(allowed, ", ") + ", not '" + text + "'");
}

void add_shared_options(CLI::App& app, CliArgs& a, const configs::BuildFacts& build) {
    const std::string link = "Link options";
    const std::string device = "Device options";
    auto in = [&app](const std::string& group) { app.option_defaults()->group(group); };

    in(link);
    // --port may be repeated. Every value is kept in order in ports, and port holds the last one:
    // "--port a --port b" gives ports {a, b} and port b.
    app.add_option_function<std::vector<std::string>>(
           "--port",
           [&a](const std::vector<std::string>& v) {
               a.ports = v;
               a.port = v.back();
           },
           "serial port, e.g. /dev/ttyUSB0 (needed by every bus command; run takes one per station)")
        ->type_name("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    valued(app, "--baud", "N", "baud rate (19200)", [&a](const std::string& v) { a.baud = parse_number(v, "--baud"); });
    valued(app, "--parity", "odd|even", "parity (even)", [&a](const std::string& v) {
        a.parity = one_of(v, "--parity", {"odd", "even"});
    });
    valued(app, "--timeout", "S", "reply time-out in seconds (0.1)",
           [&a](const std::string& v) { a.timeout = parse_seconds(v, "--timeout"); });
    valued(app, "--latency", "S", "maximum serial latency, floor of the silent intervals (0.001)",
           [&a](const std::string& v) { a.latency = parse_seconds(v, "--latency"); });
    valued(app, "--mode", "fast|legacy", "reception mode (fast)", [&a](const std::string& v) {
        a.mode = one_of(v, "--mode", {"fast", "legacy"});
    });
    valued(app, "--hack", "NAME",
           "inject a fault: bad_parity, bad_baudrate, serial_overflow, corrupt_crc, add_one_byte, add_two_bytes, "
           "miss_one_byte",
           [&a](const std::string& v) { a.hack = v; });
    valued(app, "--address", "N", "device address, 0 to 247 (1)",
           [&a](const std::string& v) { a.address = parse_number(v, "--address"); });
    add_rs485_options(app, a);
    app.add_flag("--events", a.events, "print every feedback record of the link");
    valued(app, "--traffic", "FILE", "record every frame sent and received to FILE (CSV, appended)",
           [&a](const std::string& v) { a.traffic = v; });
    // The lower bound is checked as soon as the value is parsed, so "--repeat 0" fails during
    // parsing.
    valued(app, "--repeat", "N", "run the request N times and print a timing summary", [&a](const std::string& v) {
        a.repeat = parse_number(v, "--repeat");
        if (*a.repeat < 1) throw ArgumentError("--repeat must be at least 1");
    });

    in(device);
    // The --config help and check depend on which configurations `build` offers.
    add_config_option(app, a, build);
    valued(app, "--log", "LEVEL", "log level of the device commands: DEBUG, INFO, WARNING, ERROR or CRITICAL (INFO)",
           [&a](const std::string& v) {
               a.log_level =
                   logging::level_from_name(one_of(v, "--log", {"DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"}));
           });
    app.add_flag("--force", a.force,
                 "go on with a device that answers like another kind than the configuration's (said in the log)");
    // Resets the default group so that options the caller adds afterwards are not filed under
    // "Device options".
    in("Options");
}

}  // namespace flashsvc
