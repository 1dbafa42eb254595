// Any byte string: either a clear core::ValueError, or a tree whose canonical
// and editor texts are ASCII, read back to the same canonical text, and whose
// checksum verifies once stored. The same bytes as a file: `flashsvc sign`
// either refuses it or leaves a file that `flashsvc verify` finds valid.
#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "configs/json_text.h"
#include "configs/sign_tool.h"
#include "core/errors.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view key = "FUZZK";

void require(bool condition) {
    if (!condition) std::abort();
}

void sign_and_verify(std::string_view text) {
    static const std::string path = "/tmp/fuzz_json_" + std::to_string(::getpid()) + ".json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::ostringstream out, err;
    if (configs::sign_files({path}, out, err) == 0) require(configs::verify_files({path}, out, err) == 0);
}

bool ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sign_and_verify(text);
    configs::Json doc;
    try {
        doc = configs::parse_json(text);
    } catch (const core::ValueError&) {
        return 0;
    }

    const std::string canonical = configs::canonical_text(doc);
    const std::string editor = configs::editor_text(doc);
    require(ascii(canonical) && ascii(editor));
    require(configs::canonical_text(configs::parse_json(canonical)) == canonical);
    require(configs::canonical_text(configs::parse_json(editor)) == canonical);

    configs::Json copy = doc;
    const std::uint32_t checksum = configs::compute_checksum(copy, key);
    if (doc.is_object()) {
        doc[configs::checksum_member] = checksum;
        configs::Json reread = configs::parse_json(configs::editor_text(doc));
        require(configs::authenticity(reread, key));
    }
    return 0;
}
