// Stand-in until the serial counter module lands (taken from main on merge).
#pragma once
#include <filesystem>
#include <mutex>

namespace production {

class SerialCounter {
public:
    SerialCounter(std::filesystem::path file, int start, int last = 9999);
    int allocate();

private:
    std::filesystem::path file_;
    int start_;
    int last_;
    std::mutex mutex_;
};

}  // namespace production
