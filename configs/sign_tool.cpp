#include "configs/sign_tool.h"

#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "core/errors.h"

#include <exception>
#include <functional>

namespace configs {

namespace {

bool sign_one(const std::string& file, std::ostream& out) {
    Json doc = read_json_file(file);
    if (!doc.is_object()) throw core::ValueError("top level is not a JSON object");
    Json rest = doc;
    doc[checksum_member] = compute_checksum(rest);
    write_json_file(file, doc);
    out << file << ": signed\n";
    return true;
}

bool verify_one(const std::string& file, std::ostream& out) {
    Json doc = read_json_file(file);
    const bool is_signed = doc.is_object() && doc.contains(checksum_member);
    const bool valid = authenticity(doc);
    out << file << (valid ? ": valid" : ": invalid (bad checksum)");
    // A file never signed and one changed after signing need different cures.
    if (!valid) out << (is_signed ? ": changed since it was signed" : ": not signed (no CHECKSUM member)");
    out << '\n';
    return valid;
}

// Runs `action` on every file; one file's failure never stops the others.
// `action` reports its own outcome and returns whether the file passed.
int for_each_file(const char* command, const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
                  const std::function<bool(const std::string&, std::ostream&)>& action) {
    if (files.empty()) {
        err << command << ": no file given\n";
        return 2;
    }
    int status = 0;
    for (const auto& file : files) {
        try {
            if (!action(file, out)) status = 1;
        } catch (const std::exception& e) {
            err << file << ": " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace

int sign_files(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    return for_each_file("sign", files, out, err, sign_one);
}

int verify_files(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    return for_each_file("verify", files, out, err, verify_one);
}

}  // namespace configs
