/*
 * Registers the "run" subcommand and carries it out. run_recipe refuses bus-only options and
 * repeated ports, reads and checks the recipe, then either prints what the check found or hands
 * the recipe to run_stations. run_stations opens the record file and, when the recipe gives a
 * starting serial number, a serial counter beside it. It then fills the line options with the link
 * settings and callbacks into these, and runs the production line while a StationBoard shows the
 * stations and SIGINT only counts into a StopRequest. The record file must open before any device
 * is reached. The board and the signal handler are both gone before the summary line is printed.
 */
#include "run_command.h"

#include "configs/build_config.h"
#include "production/device_record.h"
#include "production/production_line.h"
#include "production/recipe.h"
#include "production/recipe_check.h"
#include "production/serial_counter.h"
#include "production/trace_record.h"
#include "station_board.h"
#include "terminal_log.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

namespace flashsvc {

namespace {

namespace fs = std::filesystem;
using production::CheckedRecipe;

// Ctrl-C during a run: counted, the stations look at the count.
production::StopRequest* stop_request = nullptr;

// The handler only increments the count; the stations look at it themselves.
extern "C" void on_interrupt(int) {
    if (stop_request) stop_request->count.fetch_add(1);
}

// SIGINT counted for the lifetime of a run, then as it was.
class InterruptCount {
public:
    // The global is set before the handler is installed, so a signal arriving at once already
    // finds the StopRequest. The previous disposition is kept in saved_.
    explicit InterruptCount(production::StopRequest& stop) {
        stop_request = &stop;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &saved_);
    }
    // The old handler goes back before the pointer is cleared, so on_interrupt is no longer
    // installed once the pointer becomes null.
    ~InterruptCount() {
        ::sigaction(SIGINT, &saved_, nullptr);
        stop_request = nullptr;
    }
    // Not copyable, since a copy would restore the saved handler a second time.
    InterruptCount(const InterruptCount&) = delete;
    InterruptCount& operator=(const InterruptCount&) = delete;

private:
    struct sigaction saved_ {};
};

std::string program_version() {
    const std::string text = configs::version_text("flashsvc");
    return text.substr(0, text.find('\n'));
}

// The recipe and its files, checked; the build must offer its configuration.
CheckedRecipe checked(const RunRequest& request, const configs::BuildFacts& build) {
    // Besides check_recipe's own problems, a configuration the build does not offer is refused,
    // and that problem is put first in the list.
    CheckedRecipe c = production::check_recipe(production::read_recipe(request.recipe));
    if (c.config && !build.offers(*c.config))
        c.problems.insert(c.problems.begin(), request.recipe + ": " + c.config->module +
                                                  " is a factory configuration, not part of a customer build");
    return c;
}

void print_check(const CheckedRecipe& c, std::ostream& out) {
    const production::Recipe& r = c.recipe;
    out << "recipe: " << r.file.string() << "\n";
    out << "configuration: " << c.config->module << " (" << c.kind->name << ")\n";
    for (const production::FirmwareImage& f : c.firmware)
        out << "firmware" << (c.kind->two_processors() ? " " + f.side : "") << ": " << f.path.string() << " sha256 "
            << f.sha256 << "\n";
    for (const production::SettingsFile& f : c.settings) {
        out << f.kind_text << " file: " << f.path.string();
        if (f.checksum) out << " checksum " << *f.checksum;
        out << "\n";
    }
    out << "serial numbers: "
        << (r.serial.from
                ? "from " + std::to_string(*r.serial.from) + " up to " + std::to_string(production::highest_serial)
                : std::string("each device keeps its own"))
        << "\n";
    out << "date code: "
        << (r.date_code == production::DateCodePolicy::today ? "this week" : "each device keeps its own") << "\n";
    out << "backup: " << (r.backup ? r.backup->string() : std::string("none")) << "\n";
    out << "cannot tell the kind: " << (r.allow_cannot_tell ? "go on" : "stop the device") << "\n";
    out << "verify: " << (r.verify ? "yes" : "no") << "\n";
    out << "recipe OK (nothing was sent)\n";
}

// Options that belong to the bus commands or to a single device mean nothing in a run, so they are
// refused rather than ignored. --mode is accepted only at its default "fast".
void refuse_bus_options(const CliArgs& args) {
    if (args.repeat) throw ArgumentError("--repeat is for the bus commands");
    if (args.hack) throw ArgumentError("--hack is for the bus commands");
    if (args.mode != "fast") throw ArgumentError("--mode is for the bus commands");
    if (args.traffic) throw ArgumentError("--traffic is for one device at a time, not for run");
    if (args.events) throw ArgumentError("--events is for one device at a time, not for run");
    if (args.force) throw ArgumentError("--force is not for run: a recipe never goes on with another kind");
    if (args.config) throw ArgumentError("--config is not for run: the recipe names the configuration");
}

std::string duration_text(std::chrono::steady_clock::duration d) {
    // Rounds to whole seconds and prints minutes:seconds; for example, 125.6 s becomes 126 s,
    // shown as "2:06".
    const long s = static_cast<long>(std::chrono::duration<double>(d).count() + 0.5);
    return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

int run_stations(const CliArgs& args, const RunRequest& request, const CheckedRecipe& recipe, Streams s) {
    // Without --record, the records go beside the recipe under the name default_record_file gives.
    const std::string record_path = request.record.value_or(default_record_file(request.recipe));
    // Before the first device: a record that cannot be written stops the run.
    std::unique_ptr<production::RecordFile> opened;
    try {
        opened = std::make_unique<production::RecordFile>(fs::path(record_path));
    } catch (const std::runtime_error& e) {
        s.err << "RecordError: " << e.what() << "\nno device was reached" << std::endl;
        return 1;
    }
    production::RecordFile& records = *opened;
    // The counter is given the path RECORD.serial beside the record file and exists only when the
    // recipe gives a starting serial number.
    std::unique_ptr<production::SerialCounter> counter;
    if (recipe.recipe.serial.from)
        counter = std::make_unique<production::SerialCounter>(fs::path(record_path + ".serial"),
                                                              *recipe.recipe.serial.from, production::highest_serial);

    production::LineOptions options;
    options.ports = args.ports;
    options.link.baud = args.baud;
    options.link.parity = args.parity;
    options.link.timeout = args.timeout;
    options.link.latency = args.latency;
    options.link.address = static_cast<int>(args.address);
    options.loop = request.loop;
    // Both callbacks capture locals by reference; they stay valid because run_line returns before
    // this function does.
    options.record = [&records](const configs::Json& line) { records.append(line); };
    if (counter) options.next_serial = [&counter] { return static_cast<long>(counter->allocate()); };
    options.program = {program_version(), configs::active().module};

    production::StopRequest stop;
    production::LineSummary summary;
    {
        const InterruptCount interrupts(stop);
        // The board redraws in place only when it writes to the process's standard error and that
        // is a terminal.
        StationBoard board(s.err, &s.err == &std::cerr && isatty(STDERR_FILENO), args.ports, args.log_level);
        summary = production::run_line(recipe, options, board, stop);
    }
    s.out << "passed " << summary.passed << ", failed " << summary.failed << " in " << duration_text(summary.time)
          << "; records in " << record_path << "\n";
    // Any failed device makes the exit status 1.
    return summary.failed == 0 ? 0 : 1;
}

}  // namespace

// Keeps the recipe's directory and replaces its extension: "lines/line3.json" gives
// "lines/line3.records.jsonl".
std::string default_record_file(const std::string& recipe) {
    const fs::path p(recipe);
    return (p.parent_path() / (p.stem().string() + ".records.jsonl")).string();
}

void add_run_command(CLI::App& app, const CliArgs& args, Streams s, const configs::BuildFacts& build,
                     std::function<void(std::function<int()>)> chosen) {
    auto run = std::make_shared<RunRequest>();
    CLI::App* sub = app.add_subcommand("run",
                                       "take devices through a production recipe: one station per --port "
                                       "(identify, backup, firmware, settings, verify, lock; one record line each)")
                        ->group("Production");
    sub->add_option("RECIPE", run->recipe, "the recipe (JSON)")->required();
    sub->add_flag("--check", run->check, "check the recipe and every file it names; send nothing");
    sub->add_option_function<std::string>(
           "--record", [run](const std::string& v) { run->record = v; },
           "append one JSON line per device to FILE (default: RECIPE's name with .records.jsonl, beside it)")
        ->type_name("FILE");
    sub->add_flag("--loop", run->loop,
                  "each station goes on with the next device once its device is taken off, until Ctrl-C");
    // args is captured by reference, so it must outlive both the parse and the closure handed to
    // `chosen`. The request is shared because the options fill it during parsing and the closure
    // reads it later.
    sub->callback([&args, s, run, build, chosen] {
        chosen([&args, s, run, build] { return run_recipe(args, *run, s, build); });
    });
}

int run_recipe(const CliArgs& args, const RunRequest& request, Streams s, const configs::BuildFacts& build) {
    refuse_bus_options(args);
    // --check touches no device, so --loop or --record would have no effect and are refused.
    if (request.check && (request.loop || request.record))
        throw ArgumentError("--check sends nothing and records nothing: no --loop or --record");
    // Outside --check at least one port is needed, since each port is one station.
    if (!request.check && args.ports.empty()) throw ArgumentError("--port is needed for run (one per station)");
    // Every pair of ports is compared once; the first repeat found is reported.
    for (std::size_t i = 0; i < args.ports.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (args.ports[i] == args.ports[j]) throw ArgumentError("--port " + args.ports[i] + " is given twice");

    CheckedRecipe recipe;
    {
        const TerminalLogScope log(s.err, args.log_level);
        try {
            recipe = checked(request, build);
        } catch (const production::RecipeError& e) {
            s.err << "RecipeError: " << e.what() << std::endl;
            return 1;
        }
    }
    // A refused recipe returns before run_stations, so no record file is opened or written.
    if (!recipe.ok()) {
        for (const std::string& p : recipe.problems) s.err << "Refused: " << p << "\n";
        s.err << (request.check ? "recipe refused" : "recipe refused: no device was reached") << std::endl;
        return 1;
    }
    if (request.check) {
        print_check(recipe, s.out);
        return 0;
    }
    return run_stations(args, request, recipe, s);
}

}  // namespace flashsvc
