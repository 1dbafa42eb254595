// Any byte string: either a clear core::ValueError, or a tree whose canonical
// and editor texts are ASCII, read back to the same canonical text, and whose
// checksum verifies once stored.
#include "configs/dict_auth.h"
#include "configs/json_file.h"
#include "configs/json_text.h"
#include "core/errors.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view key = "FUZZK";

void require(bool condition) {
    if (!condition) std::abort();
}

bool ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
