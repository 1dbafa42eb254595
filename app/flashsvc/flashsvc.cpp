#include "flashsvc.h"

#include "cli_args.h"
#include "commands.h"
#include "repeat_summary.h"
#include "trov_modbus/modbus.h"

#ifdef FLASHSVC_HAS_SIGN_TOOL
#include "configs/sign_tool.h"
#endif

#include <chrono>
#include <climits>

namespace flashsvc {

namespace {

using trov_modbus::Modbus;

constexpr int exit_io_error = 1;
constexpr int exit_bad_arguments = 2;

int list_ports(std::ostream& out) {
    for (const auto& port : trov_modbus::list_ports()) out << port.name << "  " << port.description << "\n";
    return 0;
}

int file_tool(const CliArgs& args, std::ostream& out, std::ostream& err) {
#ifdef FLASHSVC_HAS_SIGN_TOOL
    return args.command == "sign" ? configs::sign_files(args.operands, out, err)
                                  : configs::verify_files(args.operands, out, err);
#else
    (void)args;
    (void)out;
    (void)err;
    throw ArgumentError("this build of flashsvc has no settings-file tools");
#endif
}

int run_bus_command(const CliArgs& args, std::ostream& out) {
    const Call call = prepare_command(args.command, args.operands);
    if (!args.port) throw ArgumentError("--port is needed for " + args.command);
    // Out-of-range addresses still reach the link, which names the range.
    const int address = args.address < INT_MIN || args.address > INT_MAX ? -1 : static_cast<int>(args.address);

    Modbus link(std::nullopt, args.baud, args.timeout, args.parity, args.latency);
    if (args.events)
        link.register_feedback_handler([&out](const trov_modbus::Feedback& record) {
            for (const std::string& line : trov_modbus::feedback_lines(record)) out << line << "\n";
        });
    link.open(*args.port);
    const trov_modbus::RequestOptions opts{std::nullopt, args.mode, args.hack};

    if (!args.repeat) {
        out << call(link, address, opts) << "\n";
        return 0;
    }
    using clock = std::chrono::steady_clock;
    std::vector<std::chrono::nanoseconds> durations;
    durations.reserve(static_cast<std::size_t>(*args.repeat));
    const auto start = clock::now();
    for (long i = 0; i < *args.repeat; ++i) {
        const auto t0 = clock::now();
        call(link, address, opts);
        durations.push_back(clock::now() - t0);
    }
    out << repeat_summary(std::move(durations), clock::now() - start) << "\n";
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    try {
        const CliArgs args = parse_args(argv);
        if (args.help) {
            out << usage();
            return 0;
        }
        if (args.command.empty()) throw ArgumentError("no command given (see flashsvc --help)");
        if (args.command == "ports") return list_ports(out);
        if (args.command == "sign" || args.command == "verify") return file_tool(args, out, err);
        return run_bus_command(args, out);
    } catch (const ArgumentError& e) {
        err << "ArgumentError: " << e.what() << std::endl;
        return exit_bad_arguments;
    } catch (const core::ValueError& e) {
        err << "ValueError: " << e.what() << std::endl;
        return exit_bad_arguments;
    } catch (const core::IoError& e) {
        out.flush();
        err << e.class_name() << ": " << e.what() << std::endl;
        return exit_io_error;
    }
}

}  // namespace flashsvc
