// Scratch folder for tests that read and write files; removed afterwards.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace configs_test {

// Creates a unique folder under the system temp directory and deletes it, with everything in it,
// when the object is destroyed.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "configs_test.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it is given the string's writable buffer.
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    // Copying is disabled so that no two objects own and remove the same folder.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes the text as raw bytes, replacing any existing file, and returns the full path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace configs_test
