/*
 * Registers the six device subcommands on a CLI11 app. Each subcommand's options write into a
 * request struct held by shared_ptr, so the struct outlives this function and is shared by the
 * option callbacks and the subcommand callback. When CLI11 runs a subcommand callback, the checks
 * that involve more than one option throw ArgumentError. If they pass, `chosen` receives a closure
 * that calls the matching run_ function; nothing reaches the device until that closure is invoked.
 * `args` is captured by reference, so the CliArgs must outlive both the parse and that call.
 */
#include "device_commands.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace flashsvc {

void add_device_commands(CLI::App& app, const CliArgs& args, Streams s,
                         std::function<void(std::function<int()>)> chosen) {
    const std::string group = "Device commands (device kind and key from the configuration)";

    auto load = std::make_shared<LoadRequest>();
    CLI::App* sub = app.add_subcommand("load",
                                       "check and write settings, access rights and tables: a folder "
                                       "(\"Write all\") or single files")
                        ->group(group);
    sub->add_option("PATH", load->paths, "a folder of configuration files, or files")->required();
    sub->add_flag("--dry-run", load->dry_run, "check the files and print what would be written; send nothing");
    // verify defaults to true, so the flag needs a callback that clears it; a plain add_flag could
    // only set it.
    sub->add_flag_callback(
        "--no-verify", [load] { load->verify = false; },
        "a folder's Write all does not read back and compare what it wrote");
    sub->callback([&args, s, load, chosen] { chosen([&args, s, load] { return run_load(args, *load, s); }); });

    auto backup = std::make_shared<BackupRequest>();
    sub = app.add_subcommand("backup",
                             "read settings, access rights and tables into a new folder of signed files inside DIR "
                             "(restore it with load)")
              ->group(group);
    sub->add_option("DIR", backup->parent, "an existing folder; the backup's folder is made in it")->required();
    sub->callback([&args, s, backup, chosen] { chosen([&args, s, backup] { return run_backup(args, *backup, s); }); });

    auto program = std::make_shared<ProgramRequest>();
    sub = app.add_subcommand("program",
                             "update the firmware through the bootloader; on a Ri-ZE: BT from FILE, HT with --ht, "
                             "or both from a folder")
              ->group(group);
    sub->add_option("FILE", program->file, "Intel HEX file, or a folder holding one file of each processor");
    sub->add_option_function<std::string>(
           "--ht", [program](const std::string& v) { program->ht = v; }, "the second processor's Intel HEX file")
        ->type_name("FILE");
    // --quick and --normal set the same optional in opposite directions.
    auto* quick = sub->add_flag_callback(
        "--quick", [program] { program->quick = true; }, "transfer at 460800 baud (default for some device kinds)");
    auto* normal = sub->add_flag_callback(
        "--normal", [program] { program->quick = false; }, "transfer at the link's baud rate");
    // Giving both flags is a parse error. Giving neither leaves quick unset, so the device kind's
    // default speed applies.
    quick->excludes(normal);
    sub->callback(
        [&args, s, program, chosen] { chosen([&args, s, program] { return run_program(args, *program, s); }); });

    // The bool is held on the heap so the reference given to add_flag stays valid after this
    // function returns.
    auto areas_csv = std::make_shared<bool>(false);
    sub = app.add_subcommand("areas", "the 128 counter areas as a table")->group(group);
    sub->add_flag("--csv", *areas_csv, "as CSV: area, start count, time count, flash count, min, max, CRC, state");
    sub->callback(
        [&args, s, areas_csv, chosen] { chosen([&args, s, areas_csv] { return run_areas(args, *areas_csv, s); }); });

    auto status = std::make_shared<StatusRequest>();
    sub =
        app.add_subcommand("status", "the supervision registers and flags as the main window shows them")->group(group);
    sub->add_flag("--watch", status->watch, "read again every second until stopped");
    sub->add_flag("--csv", status->csv, "as CSV: name, label, value, text, expected");
    sub->add_option_function<std::string>(
           "--count",
           [status](const std::string& v) {
               status->count = parse_number(v, "--count");
               // The lower bound is checked as soon as the value is parsed.
               if (*status->count < 1) throw ArgumentError("--count must be at least 1");
           },
           "with --watch: stop after N readings")
        ->type_name("N");
    sub->callback([&args, s, status, chosen] {
        // This check runs in the subcommand callback, after all of the subcommand's options are
        // parsed, because --count and --watch may appear in either order.
        if (status->count && !status->watch) throw ArgumentError("--count needs --watch");
        chosen([&args, s, status] { return run_status(args, *status, s); });
    });

    auto table = std::make_shared<TableRequest>();
    sub = app.add_subcommand(
                 "table",
                 "table current read FILE: the device's table into FILE (unsigned); table current write FILE: a signed "
                 "FILE into the device")
              ->group(group);
    sub->add_option_function<std::string>(
           "TABLE",
           [table](const std::string& v) {
               // The table name and the action are checked against fixed lists while parsing;
               // which kinds actually have each table is left to run_table.
               table->table = one_of(v, "TABLE", {"current", "energy", "ftime"});
           },
           "current (Ze-DAD), energy or ftime (kinds with those tables)")
        ->required();
    sub->add_option_function<std::string>(
           "ACTION",
           [table](const std::string& v) {
               table->action = one_of(v, "ACTION", {"read", "write"});
           },
           "read: device to FILE (unsigned); write: FILE (signed) to device")
        ->required();
    sub->add_option("FILE", table->file, "JSON table file")->required();
    sub->add_flag("--save", table->save, "write: make the device save its tables afterwards (SAVE_TABLES)");
    sub->callback([&args, s, table, chosen] {
        // Checked once both the action and the flag have been parsed, in whatever order they were
        // given.
        if (table->save && table->action != "write") throw ArgumentError("--save goes with write");
        chosen([&args, s, table] { return run_table(args, *table, s); });
    });
}

}  // namespace flashsvc
