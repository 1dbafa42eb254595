// Runs the flashsvc program the build made, as a user's shell would, and
// hands back what it said and how it ended.
#pragma once
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace flashsvc_testing {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// `longest_ms` bounds the wait for a program that hangs; a run that ends
// sooner returns at once.
inline Outcome flashsvc(const QStringList& args, int longest_ms) {
    QProcess p;
    p.start(FLASHSVC_PATH, args);
    p.waitForFinished(longest_ms);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace flashsvc_testing
