#include "sim/command_line.h"

#include <charconv>
#include <functional>
#include <map>

#include "core/errors.h"

namespace sim {

namespace {

long number(const std::string& option, const std::string& text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw core::ValueError(option + " expects a number, not \"" + text + "\"");
    return value;
}

Parity parity(const std::string& text) {
    if (text == "even") return Parity::even;
    if (text == "odd") return Parity::odd;
    throw core::ValueError("--parity expects \"even\" or \"odd\", not \"" + text + "\"");
}

}  // namespace

std::string usage() {
    return "usage: flashsim --kind zedad --link PATH [--address N] [--baud 19200] [--parity even|odd]\n"
           "                [--state FILE] [--wire-timing] [--erase-ms 200] [--quiet]\n"
           "                [--fault FAULT]... [--silent]\n"
           "\n"
           "Simulates one device on a pseudo-terminal; PATH becomes a symbolic link to it.\n"
           "Stop it with Ctrl-C (SIGINT) or SIGTERM; the link is removed then.\n"
           "\n"
           "FAULT: NAME[=VALUE][,count=N][,prob=P]  (count 0: every request)\n"
           "  silent  late=MS  bad_crc  truncated=KEEP  extra_bytes  trailing_ff\n"
           "  wrong_address  wrong_function  exception=CODE  add_one_byte  miss_one_byte\n"
           "  random=MS (one of the above for each reply it spoils; MS: delay of its late replies)\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    Options& o = cl.options;
    using Setter = std::function<void(const std::string&)>;
    const std::map<std::string, Setter> with_value = {
        {"--kind", [&](const std::string& v) { o.kind = v; }},
        {"--link", [&](const std::string& v) { o.link = v; }},
        {"--address", [&](const std::string& v) { o.address = static_cast<int>(number("--address", v)); }},
        {"--baud", [&](const std::string& v) { o.baudrate = number("--baud", v); }},
        {"--parity", [&](const std::string& v) { o.parity = parity(v); }},
        {"--state", [&](const std::string& v) { o.state_file = v; }},
        {"--erase-ms", [&](const std::string& v) { o.erase_time = std::chrono::milliseconds(number("--erase-ms", v)); }},
        {"--fault", [&](const std::string& v) { o.faults.push_back(parse_fault(v)); }},
    };
    const std::map<std::string, std::function<void()>> flags = {
        {"--wire-timing", [&] { o.wire_timing = true; }},
        {"--quiet", [&] { cl.quiet = true; }},
        {"--silent", [&] { o.faults.push_back(Fault{.kind = FaultKind::silent, .count = 0}); }},
        {"--help", [&] { cl.help = true; }},
        {"-h", [&] { cl.help = true; }},
    };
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
    if (!cl.help && o.link.empty()) throw core::ValueError("--link PATH is required");
    return cl;
}

}  // namespace sim
