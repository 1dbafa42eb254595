// flashsvc run: a production recipe through one station per --port, or
// --check of the recipe and its files alone.
#pragma once
#include "cli_args.h"
#include "device_session.h"

#include "configs/build_info.h"

#include <functional>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace flashsvc {

struct RunRequest {
    std::string recipe;
    bool check = false;                 // check the recipe and its files; send nothing
    std::optional<std::string> record;  // none: beside the recipe
    bool loop = false;                  // each station goes on with the next device until stopped
};

void add_run_command(CLI::App& app, const CliArgs& args, Streams streams, const configs::BuildFacts& build,
                     std::function<void(std::function<int()>)> chosen);

int run_recipe(const CliArgs& args, const RunRequest& request, Streams streams, const configs::BuildFacts& build);

// The record file of a recipe when --record is not given: beside it, named
// after it ("line3.json" keeps its records in "line3.records.jsonl").
std::string default_record_file(const std::string& recipe);

}  // namespace flashsvc
