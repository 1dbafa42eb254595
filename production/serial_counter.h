// The next serial number of a production line, kept in a small file so that
// stations of one run, and runs after it, never hand out one number twice.
#pragma once
#include <filesystem>

namespace production {

class SerialCounter {
public:
    // `start`: the first number to give; a file already further on wins, a
    // start further on than the file wins. `last`: the highest number given.
    explicit SerialCounter(std::filesystem::path file, int start, int last = 9999);

    // The next number, taken under an exclusive lock on the file (threads and
    // processes alike). Throws std::runtime_error past `last` or when the file
    // cannot be read or written, naming the file.
    int allocate();

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    int start_;
    int last_;
};

}  // namespace production
