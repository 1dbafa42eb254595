/*
 * Turns a command line into an exit status. A CLI11 app is built from the shared options and each
 * command group's subcommands, whose callbacks only store an Action; after a clean parse the
 * stored Action runs once. Bus commands open a bare Modbus link, send one request or repeat it
 * with a tally, while sign and verify work on files only. Errors become statuses at the end of
 * run(): ArgumentError and ValueError give 2, IoError gives 1, and a failed traffic recording
 * turns any lower status into 1.
 */
#include "flashsvc.h"

#include "cli_args.h"
#include "commands.h"
#include "device_commands.h"
#include "help_text.h"
#include "records_command.h"
#include "repeat_summary.h"
#include "run_command.h"
#include "traffic.h"
#include "trov_modbus/port_details.h"
#include "trov_modbus/modbus.h"

#include "configs/build_config.h"
#include "configs/sign_tool.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <climits>

namespace flashsvc {

namespace {

using trov_modbus::Modbus;

// The statuses the help footer promises; run() returns 0 for success.
constexpr int exit_io_error = 1;
constexpr int exit_bad_arguments = 2;

// What the command line chose, run once parsing is over.
using Action = std::function<int()>;

// Each port prints its name and description, then an indented details line only when
// details_line() gives a non-empty one, and a note only when latency advice is present; the
// listing itself always yields 0.
int list_ports(std::ostream& out) {
    for (const auto& port : trov_modbus::list_ports()) {
        out << port.name << "  " << port.description << "\n";
        const trov_modbus::PortDetails details = trov_modbus::port_details(port.name);
        if (const std::string line = trov_modbus::details_line(details); !line.empty()) out << "  " << line << "\n";
        if (details.latency_advice) out << "  note: " << *details.latency_advice << "\n";
    }
    return 0;
}

// The request again and again; a link error is counted and the next one
// goes, a port error (the port is gone) ends the run after the summary.
int repeat_bus_command(Modbus& link, int address, const Call& call, const trov_modbus::RequestOptions& opts, long count,
                       RepeatTally& tally, std::ostream& out) {
    using clock = std::chrono::steady_clock;
    // One start for the whole run, so the summary's total time includes failed requests.
    const auto start = clock::now();
    // Shared by the normal end and the IoError path, so a summary is printed even when the port
    // vanishes mid-run.
    auto summary = [&] { out << tally.summary(clock::now() - start) << "\n"; };
    for (long i = 0; i < count; ++i) {
        const auto t0 = clock::now();
        bool failed = false;
        try {
            // In repeat mode the call's result is dropped; only its time and whether it failed
            // reach the tally.
            call(link, address, opts);
        } catch (const trov_modbus::ModbusError&) {
            failed = true;
        } catch (const core::IoError&) {
            // The lost port counts as one more failed request before the summary; the rethrow
            // reaches run(), which prints it and returns 1.
            tally.finished(clock::now() - t0, true);
            summary();
            throw;
        }
        // A ModbusError lands here with failed set, and the loop goes on to the next request.
        tally.finished(clock::now() - t0, failed);
    }
    summary();
    return 0;
}

int run_bus_command(const CliArgs& args, const std::string& name, const Call& call, std::ostream& out,
                    std::ostream& err) {
    // Thrown before any link exists, so a missing --port gives status 2 and touches no device.
    if (!args.port) throw ArgumentError("--port is needed for " + name);
    if (args.ports.size() > 1) throw ArgumentError("one --port only: several are for run");
    // Out-of-range addresses still reach the link, which names the range.
    const int address = args.address < INT_MIN || args.address > INT_MAX ? -1 : static_cast<int>(args.address);

    // Built without a port name; open() below names it once the feedback handler and traffic
    // recording are attached.
    Modbus link(std::nullopt, args.baud, args.timeout, args.parity, args.latency);
    link.set_rs485(args.rs485);
    RepeatTally tally;
    const bool events = args.events, repeat = args.repeat.has_value();
    // The handler is registered only when --events or --repeat wants the records; events print on
    // `out`, not `err`.
    if (events || repeat)
        link.register_feedback_handler([&out, &tally, events, repeat](const trov_modbus::Feedback& record) {
            if (repeat) tally.observe(record);
            if (events)
                for (const std::string& line : trov_modbus::feedback_lines(record)) out << line << "\n";
        });
    const TrafficRecording traffic(link, args.traffic, err);
    link.open(*args.port);
    // The request options: no value for the first member, then --mode and --hack.
    const trov_modbus::RequestOptions opts{std::nullopt, args.mode, args.hack};

    // Without --repeat one request runs and its result text is printed.
    if (!repeat) {
        out << call(link, address, opts) << "\n";
        return 0;
    }
    return repeat_bus_command(link, address, call, opts, *args.repeat, tally, out);
}

// `sign FILE...` and `verify FILE...`. A build delivered to customers
// verifies only: its `sign` is no command of its help, and refuses before
// it looks at a file.
void add_file_tools(CLI::App& app, const configs::BuildFacts& build, Action& action, std::ostream& out,
                    std::ostream& err) {
    using Tool = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
    // The offered flag comes from the build for sign; verify is offered in every build.
    const struct {
        const char* name;
        const char* help;
        Tool tool;
        bool offered;
    } tools[] = {
        {"sign", "add the checksum to settings files", &configs::sign_files, build.signs()},
        {"verify", "check the checksum of settings files (exit 1 if any is not valid)", &configs::verify_files, true},
    };
    for (const auto& t : tools) {
        CLI::App* sub = app.add_subcommand(t.name, t.help);
        if (!t.offered) {
            // An empty group keeps sign out of the help; allow_extras keeps its FILE operands from
            // being a parse error, and the preparse callback throws before any operand is read, so
            // the refusal names the command and not its files.
            sub->group("")->allow_extras()->preparse_callback([name = std::string(t.name)](std::size_t) {
                throw ArgumentError(name + " is not part of a customer build");
            });
            continue;
        }
        sub->group("Settings files");
        // Shared so the vector outlives this function: the option fills it during parsing and the
        // stored action reads it later.
        auto files = std::make_shared<std::vector<std::string>>();
        sub->add_option("FILE", *files)->required();
        // The callback runs after this subcommand's operands are parsed, so the action only has to
        // be stored.
        sub->callback([&action, files, tool = t.tool, &out, &err] {
            action = [files, tool, &out, &err] { return tool(*files, out, err); };
        });
    }
}

// CLI11's complaint in flashsvc's words: the command's usage for a wrong
// operand count, the unknown word for an unknown command or option.
std::string argument_message(const CLI::ParseError& e, CLI::App& app) {
    // The commands the parse reached; empty when no command word was recognised.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const bool operand_count = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr ||
                               dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr;
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        const std::vector<std::string> extras = app.remaining();
        // A leftover starting with "-" is an unknown option, as in "unknown option --bogus".
        if (!extras.empty() && extras.front().rfind("-", 0) == 0) return "unknown option " + extras.front();
        // With no command chosen, the first leftover is taken as the command word, e.g. "unknown
        // command 'frob' (see flashsvc --help)".
        if (chosen.empty() && !extras.empty()) return "unknown command '" + extras.front() + "' (see flashsvc --help)";
    }
    // A missing or surplus operand of a chosen command is answered with the usage line of the last
    // command chosen.
    if (!chosen.empty() && (operand_count || dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr))
        return "usage: flashsvc [options] " + command_usage(*chosen.back());
    // Any other parse error keeps CLI11's own text.
    return e.what();
}

}  // namespace

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, const configs::BuildFacts& build) {
    CliArgs args;
    Action action;
    CLI::App app("Modbus RTU master for scripting, diagnosis, configuration and firmware updates.", "flashsvc");
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "this text");
    app.set_version_flag(
        "--version", [&build] { return configs::version_text("flashsvc", configs::active(), build); },
        "version, build configuration, keys and release");
    app.fallthrough();  // link options may follow the command
    std::string footer =
        "Numbers are decimal or 0x-hexadecimal. Results print in record text form\n"
        "([10, 258], {'Status': 0, 'Event count': 3}, None for no result).\n"
        "Errors print as \"<error class>: <message>\" on standard error.\n"
        "exit status: 0 success, 1 input/output error (link, port or file), 2 bad arguments.";
    // Only a customer build adds the paragraph about unsigned loading and customer configurations.
    if (build.delivered_to_customers())
        footer +=
            "\nThis customer build checks settings files but does not sign them: loadable\n"
            "files come from the maker. It runs customer configurations only.";
    app.footer(footer);
    add_shared_options(app, args, build);

    app.add_subcommand("ports", "list serial ports")->group("Bus commands")->callback([&] {
        action = [&] { return list_ports(out); };
    });
    add_bus_commands(app, [&](const std::string& name, Call call) {
        action = [&args, name, call, &out, &err] { return run_bus_command(args, name, call, out, err); };
    });
    // Device, run and records commands receive a setter; whichever command is parsed stores its
    // action through it.
    add_device_commands(app, args, Streams{out, err}, [&](std::function<int()> run) { action = std::move(run); });
    add_run_command(app, args, Streams{out, err}, build, [&](std::function<int()> run) { action = std::move(run); });
    add_file_tools(app, build, action, out, err);
    add_records_command(app, Streams{out, err}, [&](std::function<int()> run) { action = std::move(run); });

    try {
        try {
            // CLI11's vector overload of parse takes the arguments last first, hence the reversed
            // copy.
            std::vector<std::string> reversed(argv.rbegin(), argv.rend());
            app.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            // Help and version end here with status 0 and run no command.
            out << app.help();
            return 0;
        } catch (const CLI::CallForVersion& e) {
            out << e.what();
            return 0;
        } catch (const CLI::ParseError& e) {
            // Rewording into an ArgumentError sends every parse failure through the outer handler
            // and status 2.
            throw ArgumentError(argument_message(e, app));
        }
        // Options alone leave no action, and that is a bad-arguments error.
        if (!action) throw ArgumentError("no command given (see flashsvc --help)");
        const int status = action();
        // A failed --traffic recording raises 0 to 1; a status already above 1, such as 2, is
        // kept.
        return traffic_recording_failed() ? std::max(status, exit_io_error) : status;
    } catch (const ArgumentError& e) {
        err << "ArgumentError: " << e.what() << std::endl;
        return exit_bad_arguments;
    } catch (const core::ValueError& e) {
        err << "ValueError: " << e.what() << std::endl;
        return exit_bad_arguments;
    } catch (const core::IoError& e) {
        // Results already written on `out` are flushed first, so they come before the error when
        // both streams share a terminal.
        out.flush();
        err << e.class_name() << ": " << e.what() << std::endl;
        return exit_io_error;
    }
}

}  // namespace flashsvc
