// `flashsvc sign` and `flashsvc verify`: make settings files loadable with
// the build's private key, and check them. The return value is the exit status.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace configs {

// Adds or replaces the `CHECKSUM` member of each file (an existing member
// keeps its place, a new one goes last) and rewrites the file in the editors'
// layout. A file that cannot be read, parsed or written is reported on `err`
// and left as it was. 0 when every file was signed, 1 otherwise, 2 without files.
int sign_files(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

// Reports "<file>: valid" or "<file>: invalid (bad checksum)" on `out`, read
// and parse failures on `err`. 0 when every file is valid, 1 otherwise, 2
// without files. Never changes a file.
int verify_files(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace configs
