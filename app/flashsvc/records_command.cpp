/*
 * Registers the "records" subcommand and, when it is chosen, reads a record file and writes its
 * records to standard output, either each as one compact JSON line or all converted to CSV. The
 * option values land in a shared request that the parse fills before the callback runs. The
 * callback does not do the work itself: it hands a closure to `chosen`, which decides whether and
 * when it runs.
 */
#include "records_command.h"

#include "production/trace_record.h"
#include "terminal_log.h"

#include "core/errors.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <stdexcept>

namespace flashsvc {

namespace {

struct RecordsRequest {
    std::string file;
    bool csv = false;
};

int run_records(const RecordsRequest& request, Streams s) {
    // A torn last line (a run cut off mid-write) is a warning on the terminal.
    const TerminalLogScope log(s.err, logging::WARNING);
    std::vector<nlohmann::json> records;
    try {
        records = production::read_records(request.file);
    } catch (const std::runtime_error& e) {
        // A runtime_error from reading the record file becomes core::IoError, keeping its message;
        // other exception types pass through unchanged.
        throw core::IoError(e.what());
    }
    if (request.csv) {
        s.out << production::records_to_csv(records);
        return 0;
    }
    for (const nlohmann::json& record : records) s.out << record.dump() << "\n";
    return 0;
}

}  // namespace

void add_records_command(CLI::App& app, Streams s, std::function<void(std::function<int()>)> chosen) {
    // Shared because the CLI options write into it during parsing and the callback's closures,
    // which outlive this function, read it later.
    auto request = std::make_shared<RecordsRequest>();
    CLI::App* sub = app.add_subcommand("records", "the finished records of a production record file, one per device")
                        ->group("Production");
    sub->add_option("FILE", request->file, "a record file (one JSON line per device)")->required();
    sub->add_flag("--csv", request->csv,
                  "as CSV: time, station, kind, serial numbers, date code, verdict, files, each step's result and "
                  "duration, version, build");
    sub->callback([s, request, chosen] { chosen([s, request] { return run_records(*request, s); }); });
}

}  // namespace flashsvc
