// Stand-in until the record file module lands (taken from main on merge).
#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace production {

class RecordFile {
public:
    explicit RecordFile(std::filesystem::path path);
    void append(const nlohmann::json& line);

private:
    std::filesystem::path path_;
    std::mutex mutex_;
};

std::vector<nlohmann::json> read_records(const std::filesystem::path& path);
std::string records_to_csv(const std::vector<nlohmann::json>& records);

}  // namespace production
