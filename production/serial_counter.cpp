#include "serial_counter.h"

#include "file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <optional>
#include <string>

namespace production {

namespace {

// The number the file holds (the next one to give); none for an empty file.
std::optional<int> read_next(int fd, const std::filesystem::path& path) {
    // One byte more than a number and its line end can take, so that a
    // longer file is refused whole instead of read by its beginning.
    char buffer[33];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n < 0) throw_file_error("Cannot read serial number counter", path);
    std::string text(buffer, static_cast<std::size_t>(n));
    if (text.size() == sizeof buffer)
        throw std::runtime_error("Serial number counter " + path.string() + " holds no number: it is longer than " +
                                 std::to_string(sizeof buffer - 1) + " bytes");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Starting again from the start number would give numbers twice.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-')
        throw std::runtime_error("Serial number counter " + path.string() + " holds no number: '" + text + "'");
    return value;
}

}  // namespace

SerialCounter::SerialCounter(std::filesystem::path file, int start, int last)
    : file_(std::move(file)), start_(start), last_(last) {}

int SerialCounter::allocate() {
    const Descriptor fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) throw_file_error("Cannot open serial number counter", file_);
    const ExclusiveLock lock(fd.get(), file_);
    const int number = std::max(read_next(fd.get(), file_).value_or(start_), start_);
    if (number > last_)
        throw std::runtime_error("Serial number " + std::to_string(number) + " is past the last one, " +
                                 std::to_string(last_) + " (counter " + file_.string() + ")");
    // Numbers only grow, so the new text covers the old one: the file never
    // passes through empty, even if the program dies here.
    const std::string text = std::to_string(number + 1) + "\n";
    if (::pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        throw_file_error("Cannot write serial number counter", file_);
    if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0 || ::fsync(fd.get()) != 0)
        throw_file_error("Cannot write serial number counter", file_);
    return number;
}

}  // namespace production
