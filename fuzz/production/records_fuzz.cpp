// Any byte string as a record file: the torn end of a power cut, garbage,
// huge numbers, wrong types. read_records never throws for a file it can
// read and keeps only objects; the records, written back one line each as
// `flashsvc records` prints them, read back the same; and records_to_csv
// gives a header and a line end for every record.
#include "production/trace_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void require(bool condition) {
    if (!condition) std::abort();
}

fs::path scratch_file(const char* name) {
    return fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".jsonl");
}

void write(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path file = scratch_file("records_fuzz_");
    static const fs::path again = scratch_file("records_fuzz_again_");
    write(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<nlohmann::json> records = production::read_records(file);
    for (const nlohmann::json& record : records) require(record.is_object());

    std::string printed;
    for (const nlohmann::json& record : records) printed += record.dump() + "\n";
    write(again, printed);
    require(production::read_records(again) == records);

    const std::string csv = production::records_to_csv(records);
    require(!csv.empty() && csv.back() == '\n');
    require(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) >= records.size() + 1);
    return 0;
}
