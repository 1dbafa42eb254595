// The device commands of flashsvc: load, backup, program, areas, status and table.
// Each runs the procedure its window runs, with the same checks, framing
// and log lines; the exit status is 0 only when everything succeeded.
#pragma once
#include "cli_args.h"
#include "device_session.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace flashsvc {

// Adds the device commands to `app`; when the command line names one,
// `chosen` gets the run of it.
void add_device_commands(CLI::App& app, const CliArgs& args, Streams streams,
                         std::function<void(std::function<int()>)> chosen);

struct LoadRequest {
    std::vector<std::string> paths;  // one folder, or files
    bool dry_run = false;
    bool verify = true;  // a folder's Write all reads back what it wrote
};
int run_load(const CliArgs& args, const LoadRequest& request, Streams streams);

struct BackupRequest {
    std::string parent;  // the folder the backup's folder is made in
};
int run_backup(const CliArgs& args, const BackupRequest& request, Streams streams);

struct ProgramRequest {
    std::string file;               // BT's (or the only processor's) file, or a firmware folder; empty: none
    std::optional<std::string> ht;  // the second processor's file
    std::optional<bool> quick;      // none: the device kind's default speed
};
int run_program(const CliArgs& args, const ProgramRequest& request, Streams streams);

int run_areas(const CliArgs& args, bool csv, Streams streams);

struct StatusRequest {
    bool csv = false;
    bool watch = false;
    std::optional<long> count;  // readings to take with --watch; none: until stopped
};
int run_status(const CliArgs& args, const StatusRequest& request, Streams streams);

struct TableRequest {
    std::string table;   // "current"
    std::string action;  // "read" or "write"
    std::string file;
    bool save = false;  // write: SAVE_TABLES afterwards
};
int run_table(const CliArgs& args, const TableRequest& request, Streams streams);

}  // namespace flashsvc
