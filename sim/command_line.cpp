/*
 * Turns the flashsim argument list into a CommandLine and builds the usage text.
 * parse_command_line looks up each argument first among the flags and then among the options that
 * take the next argument as their value. Each option's lambda converts the text with number,
 * milliseconds, revision or parity and writes it into the result's Options. Conversion errors,
 * unknown options and a missing value are thrown as core::ValueError. After the loop a help
 * request returns at once; otherwise the link is required and check_options validates the rest.
 */
#include "sim/command_line.h"

#include <charconv>
#include <functional>
#include <map>

#include "core/errors.h"
#include "devices/modbus_objects.h"
#include "sim/kind_profile.h"

namespace sim {

namespace {

// Accepts only a whole decimal long that fills the text: from_chars rejects a leading '+' or
// space, "12ms" fails the end check, an empty text fails with invalid_argument, and a value beyond
// long fails with result_out_of_range.
long number(const std::string& option, const std::string& text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw core::ValueError(option + " expects a number, not \"" + text + "\"");
    return value;
}

// Only the HT times go through here; --erase-ms uses plain number, and its sign is checked later
// by check_options.
std::chrono::milliseconds milliseconds(const std::string& option, const std::string& text) {
    const long ms = number(option, text);
    if (ms < 0) throw core::ValueError(option + " expects a time of 0 ms or more, not \"" + text + "\"");
    return std::chrono::milliseconds(ms);
}

// "x.yy" as the identity register holds it: hundredths, at most 10.23.
std::uint16_t revision(const std::string& option, const std::string& text) {
    // A text SWRev cannot parse and one out of range get the same message, because the ValueError
    // from SWRev is swallowed and the throw below names the option. Major 10 with minor 23 gives
    // 1023, the largest accepted; a minor of 100 or more is refused even when the total would fit.
    try {
        const devices::SWRev rev(text);
        const auto hundredths = rev.major * 100 + rev.minor;
        if (rev.minor < 100 && hundredths < 1024) return static_cast<std::uint16_t>(hundredths);
    } catch (const core::ValueError&) {}
    throw core::ValueError(option + " expects a revision x.yy up to 10.23, not \"" + text + "\"");
}

// Matching is exact and case-sensitive, so "Even" is refused.
Parity parity(const std::string& text) {
    if (text == "even") return Parity::even;
    if (text == "odd") return Parity::odd;
    throw core::ValueError("--parity expects \"even\" or \"odd\", not \"" + text + "\"");
}

// The kind names joined by `between`, the last two by `last`.
std::string kinds_text(const std::string& between, const std::string& last) {
    // With names a, b, c and the separators ", " and " or ": i=0 adds nothing before a, i=1 adds
    // ", " because 2 is not the size, and i=2 adds " or ", giving "a, b or c". A single name comes
    // out alone, and no names give an empty string.
    const std::vector<std::string> names = kind_names();
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last : between) + names[i];
    return text;
}

}  // namespace

// The kind list appears twice: joined by bars in the synopsis and as a sentence in the --kind
// line.
std::string usage() {
    return "usage: flashsim --kind " + kinds_text("|", "|") +
           " --link PATH [options]\n"
           "\n"
           "Simulates one device on a pseudo-terminal: a Modbus RTU slave at 8 data bits,\n"
           "1 stop bit. PATH becomes a symbolic link to the pty; open it as the serial port.\n"
           "Stop it with Ctrl-C (SIGINT) or SIGTERM; the link is removed then.\n"
           "\n"
           "Options:\n"
           "  --kind KIND        device kind: " +
           kinds_text(", ", " or ") +
           "\n"
           "  --link PATH        symbolic link to the pty (required)\n"
           "  --address N        answer at address N (1..247) whatever the saved preset says\n"
           "  --baud RATE        line speed (default 19200)\n"
           "  --parity even|odd  line parity (default even)\n"
           "  --state FILE       keep the device's non-volatile content in FILE across runs\n"
           "  --wire-timing      pace the line like a real one\n"
           "  --erase-ms MS      how long ERASE_NVPM keeps the device busy (default 200)\n"
           "  --fault FAULT      spoil replies (repeatable), see below\n"
           "  --silent           never answer\n"
           "  --quiet            print only the start and stop lines, not every request and reply\n"
           "  -h, --help         this text\n"
           "\n"
           "FAULT is NAME[=VALUE][,count=N][,prob=P] (count 0: every request), NAME one of\n"
           "silent, late=MS, bad_crc, truncated=KEEP, extra_bytes, trailing_ff, wrong_address,\n"
           "wrong_function, exception=CODE, add_one_byte, miss_one_byte, or random=MS: one of\n"
           "them drawn for each reply it spoils (MS: delay of its late replies). drop_write\n"
           "acknowledges the next register write (count=N: the next N) but keeps the old values.\n"
           "\n"
           "Exit status: 0 after a stop signal, 1 when it cannot start, 2 for bad arguments.\n";
}

// A repeated option overwrites its earlier value, except --fault and --silent, which both append
// to faults in argument order.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    Options& o = cl.options;
    using Setter = std::function<void(const std::string&)>;
    // clang-format off
    const std::map<std::string, Setter> with_value = {
        {"--kind", [&](const std::string& v) { o.kind = v; }},
        {"--link", [&](const std::string& v) { o.link = v; }},
        {"--address", [&](const std::string& v) { o.address = static_cast<int>(number("--address", v)); }},
        {"--baud", [&](const std::string& v) { o.baudrate = number("--baud", v); }},
        {"--parity", [&](const std::string& v) { o.parity = parity(v); }},
        {"--state", [&](const std::string& v) { o.state_file = v; }},
        {"--erase-ms", [&](const std::string& v) { o.erase_time = std::chrono::milliseconds(number("--erase-ms", v)); }},
        {"--fault", [&](const std::string& v) { o.faults.push_back(parse_fault(v)); }},
        {"--ht-start-ms", [&](const std::string& v) { o.ht_start_time = milliseconds("--ht-start-ms", v); }},
        {"--ht-switch-ms", [&](const std::string& v) { o.ht_switch_time = milliseconds("--ht-switch-ms", v); }},
        {"--ht-record-ms", [&](const std::string& v) { o.ht_record_time = milliseconds("--ht-record-ms", v); }},
        {"--bt-boot-rev", [&](const std::string& v) { o.bt_boot_revision = revision("--bt-boot-rev", v); }},
    };
    // clang-format on
    const std::map<std::string, std::function<void()>> flags = {
        {"--wire-timing", [&] { o.wire_timing = true; }},
        {"--quiet", [&] { cl.quiet = true; }},
        {"--silent", [&] { o.faults.push_back(Fault{.kind = FaultKind::silent, .count = 0}); }},
        {"--no-ht", [&] { o.no_ht = true; }},
        {"--help", [&] { cl.help = true; }},
        {"-h", [&] { cl.help = true; }},
    };
    // The value is always the next argument, whatever it looks like, so "--link --quiet" sets the
    // link to "--quiet".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto flag = flags.find(arg); flag != flags.end()) {
            flag->second();
            continue;
        }
        auto option = with_value.find(arg);
        if (option == with_value.end()) throw core::ValueError("unknown option \"" + arg + "\"");
        if (i + 1 >= args.size()) throw core::ValueError(arg + " needs a value");
        option->second(args[++i]);
    }
    // Help skips the link and option checks, but values given before it have already been
    // converted, so "--baud x -h" still throws.
    if (cl.help) return cl;
    if (o.link.empty()) throw core::ValueError("--link PATH is required");
    check_options(o);
    return cl;
}

}  // namespace sim
