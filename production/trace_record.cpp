#include "trace_record.h"
#include "core/csv.h"

#include "configs/json_text.h"
#include "file_lock.h"
#include "logging/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace production {

namespace {

using nlohmann::json;

// A new file's directory entry must reach the disk too, or a power cut can
// take the whole file with it.
void sync_directory(const std::filesystem::path& file) {
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
    const Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) ::fsync(d.get());
}

// True when the file is empty or its last byte ends a line.
bool ends_with_line_break(int fd, const std::filesystem::path& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw_file_error("Cannot read the size of record file", path);
    if (st.st_size == 0) return true;
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) != 1) throw_file_error("Cannot read record file", path);
    return last == '\n';
}

// True when the line's brackets, outside its strings, nest deeper than any
// JSON file of the program may: a record a run writes nests three levels,
// and printing or tabling a far deeper one would exhaust the stack.
bool nests_too_deep(const std::string& line) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : line) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > configs::max_json_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

RecordFile::RecordFile(std::filesystem::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw_file_error("Cannot write record file", path_);
    sync_directory(path_);
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

void RecordFile::append(const json& line) {
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    const std::lock_guard<std::mutex> guard(mutex_);
    const ExclusiveLock lock(fd_, path_);
    // The torn end of an earlier crash gets its own line, so that this record
    // is not glued to it and lost with it.
    if (!ends_with_line_break(fd_, path_)) text.insert(text.begin(), '\n');
    write_all(fd_, text, path_);
    if (::fsync(fd_) != 0) throw_file_error("Cannot sync record file", path_);
}

std::vector<json> read_records(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw_file_error("Cannot read record file", path);
    std::vector<json> records;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (nests_too_deep(line)) {
            logging::warning("Record file " + path.string() + ": line " + std::to_string(number) +
                             " nests deeper than " + std::to_string(configs::max_json_depth) +
                             " levels and was skipped");
            continue;
        }
        json record = json::parse(line, nullptr, false);
        if (record.is_object()) records.push_back(std::move(record));
        else
            logging::warning("Record file " + path.string() + ": line " + std::to_string(number) +
                             " is not a whole record and was skipped");
    }
    // A read that fails (a folder, an I/O error) ends the loop like the end
    // of the file would; the records so far are not the file's.
    if (in.bad()) throw_file_error("Cannot read record file", path);
    return records;
}

namespace {

// Columns in this order, the steps' columns after `steps_after`; members no
// column names follow at the end.
const std::vector<std::string> leading_columns = {"time",      "station", "kind",   "serial_before", "serial_after",
                                                  "date_code", "verdict", "reason", "firmware",      "settings"};
const std::vector<std::string> trailing_columns = {"version", "build"};

using core::csv_field;

std::string cell_text(const json& value);

// A list of files as "name value; name value".
std::string list_text(const json& list) {
    std::string text;
    for (const json& item : list) {
        std::string part;
        if (item.is_object())
            for (const auto& [key, member] : item.items()) part += (part.empty() ? "" : " ") + cell_text(member);
        else part = cell_text(item);
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

std::string cell_text(const json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) return list_text(value);
    return value.dump();
}

// The step columns of one record: "<step> <member>" for every member of a
// step but its name; a step run twice gets "<step> 2 ...".
std::vector<std::pair<std::string, const json*>> step_cells(const json& record) {
    std::vector<std::pair<std::string, const json*>> cells;
    const auto steps = record.find("steps");
    if (steps == record.end() || !steps->is_array()) return cells;
    std::map<std::string, int> seen;
    for (const json& step : *steps) {
        if (!step.is_object()) continue;
        std::string name = step.contains("step") ? cell_text(step["step"]) : "step";
        if (const int n = ++seen[name]; n > 1) name += " " + std::to_string(n);
        for (const auto& [key, member] : step.items())
            if (key != "step") cells.emplace_back(name + " " + key, &member);
    }
    return cells;
}

void add_column(std::vector<std::string>& columns, const std::string& name) {
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
}

}  // namespace

std::string records_to_csv(const std::vector<json>& records) {
    std::vector<std::string> step_columns, extra_columns;
    for (const json& record : records) {
        for (const auto& [name, value] : step_cells(record)) add_column(step_columns, name);
        for (const auto& [key, value] : record.items()) {
            const bool known =
                key == "steps" ||
                std::find(leading_columns.begin(), leading_columns.end(), key) != leading_columns.end() ||
                std::find(trailing_columns.begin(), trailing_columns.end(), key) != trailing_columns.end();
            if (!known) add_column(extra_columns, key);
        }
    }
    std::vector<std::string> columns = leading_columns;
    columns.insert(columns.end(), step_columns.begin(), step_columns.end());
    columns.insert(columns.end(), trailing_columns.begin(), trailing_columns.end());
    columns.insert(columns.end(), extra_columns.begin(), extra_columns.end());

    std::string csv;
    for (std::size_t i = 0; i < columns.size(); ++i) csv += (i ? "," : "") + csv_field(columns[i]);
    csv += "\n";
    for (const json& record : records) {
        std::map<std::string, std::string> cells;
        for (const auto& [key, value] : record.items())
            if (key != "steps") cells[key] = cell_text(value);
        for (const auto& [name, value] : step_cells(record)) cells[name] = cell_text(*value);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto cell = cells.find(columns[i]);
            csv += (i ? "," : "") + csv_field(cell == cells.end() ? std::string() : cell->second);
        }
        csv += "\n";
    }
    return csv;
}

}  // namespace production
